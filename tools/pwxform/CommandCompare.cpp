// pwxform compare: same, inverse or different.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "piecewise/kit/Crs.h"
#include "piecewise/kit/Model.h"

namespace pwx {

using namespace piecewise::kit;

// Declared by hand, as Cli.h is not included here; the signatures must match the definitions.
void SetExitCode(int code);        // main.cpp
void SetTroubleExitCode(int code); // main.cpp

namespace {
// The verdict is about the pieces; a model whose CRS says otherwise is worth a word.
void NoteOtherCrs(const ModelCrs& a, const ModelCrs& expected, const char* what)
{
    // Both ends must agree to stay silent. The note goes to stderr and changes neither the printed
    // verdict nor the exit code.
    if (SameCrs(a.input, expected.input) && SameCrs(a.output, expected.output)) {
        return;
    }
    std::fprintf(stderr, "pwxform: note: %s, but not the CRSs that go with them\n", what);
}
} // namespace

void AddCompareCommand(CLI::App& app)
{
    struct Options {
        std::string first;
        std::string second;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("compare", "Print \"same\", \"inverse\" or \"different\" for two models "
                                                      "(exit code 0, 0 or 1; 2 for trouble)");
    command->add_option("A", options->first, "First model file")->required();
    command->add_option("B", options->second, "Second model file")->required();
    command->callback([options]() {
        // Must precede the loads: an exception from them leaves the callback at once, and 1 is
        // already taken by "different".
        SetTroubleExitCode(2);
        Model a = Model::Load(options->first);
        Model b = Model::Load(options->second);
        switch (a.Compare(b)) {
        case Comparison::Same:
            std::printf("same\n");
            NoteOtherCrs(a.Crs(), b.Crs(), "the same pieces");
            break;
        case Comparison::Inverse:
            std::printf("inverse\n");
            // An inverse runs the other way, so its CRSs are swapped before comparing: if A goes
            // from P to Q, B should go from Q to P, and swapped it reads P to Q like A.
            NoteOtherCrs(a.Crs(), b.Crs().Swapped(), "inverse pieces");
            break;
        case Comparison::Different:
            std::printf("different\n");
            // A difference is a result, not an error, so the code is set without throwing; the
            // other two verdicts leave it alone.
            SetExitCode(1);
            break;
        }
    });
}

} // namespace pwx
