#include "Cli.h"

int main(int argc, char** argv) { return pwx::RunPwxform(argc, argv); }
