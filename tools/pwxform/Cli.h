// The command line: every subcommand registered on one CLI11 application.
#ifndef PWXFORM_CLI_H
#define PWXFORM_CLI_H

#include <CLI/CLI.hpp>

namespace piecewise::kit {}

namespace pwx {

using namespace piecewise::kit;

// Parses and runs; returns the process exit code. Errors are printed as one line on stderr.
int RunPwxform(int argc, char** argv);

// One per subcommand, each in its own file.
void AddFitCommand(CLI::App& app);
void AddImportTinCommand(CLI::App& app);
void AddTransformCommand(CLI::App& app);
void AddWindowCommand(CLI::App& app);
void AddWarpCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddInvertCommand(CLI::App& app);
void AddCompareCommand(CLI::App& app);
void AddExportGeoJsonCommand(CLI::App& app);
void AddExportSvgCommand(CLI::App& app);
void AddDemoCommand(CLI::App& app);

// A subcommand sets this when its work ends with a non-zero code that is not an error
// (compare: "different").
void SetExitCode(int code);

} // namespace pwx

#endif
