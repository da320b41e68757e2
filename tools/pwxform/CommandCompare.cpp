// pwxform compare: same, inverse or different.
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "host/PrintedReports.h"
#include "model/ModelFile.h"

namespace pwx {

using namespace piecewise::kit;

void SetExitCode(int code); // main.cpp

void AddCompareCommand(CLI::App& app) {
    struct Options {
        std::string first;
        std::string second;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("compare", "Print \"same\", \"inverse\" or \"different\" for two models "
                                                      "(exit code 0, 0 or 1)");
    command->add_option("A", options->first, "First model file")->required();
    command->add_option("B", options->second, "Second model file")->required();
    command->callback([options]() {
        std::unique_ptr<PiecewiseXForm> a = LoadModel(options->first);
        std::unique_ptr<PiecewiseXForm> b = LoadModel(options->second);
        PrintedReports quiet; // a failed comparison inside the class only means "not the same"
        if (a->IsSameAs(*b)) {
            std::printf("same\n");
        } else if (b->IsInverse(a.get()) || a->IsInverse(b.get())) {
            // Both ways: inverting twice need not give the same doubles back, so "B is A
            // inverted" is tested by inverting A, and only then the other way round.
            std::printf("inverse\n");
        } else {
            std::printf("different\n");
            SetExitCode(1);
        }
    });
}

} // namespace pwx
