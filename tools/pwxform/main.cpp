// pwxform: every subcommand registered on one CLI11 application, each in its own file.
#include <cstdio>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>

#include "files/StandardOutput.h"
#include "piecewise/kit/Error.h"

namespace pwx {

void AddFitCommand(CLI::App& app);
void AddImportTinCommand(CLI::App& app);
void AddTransformCommand(CLI::App& app);
void AddWindowCommand(CLI::App& app);
void AddWarpCommand(CLI::App& app);
std::vector<std::string> ParserArguments(int argc, char** argv);
void AddInfoCommand(CLI::App& app);
void AddInvertCommand(CLI::App& app);
void AddCompareCommand(CLI::App& app);
void AddExportGeoJsonCommand(CLI::App& app);
void AddExportSvgCommand(CLI::App& app);
void AddDemoCommand(CLI::App& app);

namespace {
int exitCode = 0;

// The exit code once stdout is flushed: 1, with the one line, when anything written to it was lost.
int AfterStdout(int code)
{
    try {
        piecewise::kit::FinishStdout();
    } catch (const piecewise::kit::Error& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    }
    return code;
}
} // namespace

// A subcommand calls this when its work ends with a non-zero code that is not an error
// (compare: "different").
void SetExitCode(int code)
{
    exitCode = code;
}

// Parses and runs; returns the process exit code. Errors are printed as one line on stderr.
int RunPwxform(int argc, char** argv)
{
    CLI::App app{"pwxform: fit, inspect, store and apply piecewise coordinate transformations"};
    app.require_subcommand(1);
    app.fallthrough(false);
    AddFitCommand(app);
    AddImportTinCommand(app);
    AddTransformCommand(app);
    AddWindowCommand(app);
    AddWarpCommand(app);
    AddInfoCommand(app);
    AddInvertCommand(app);
    AddCompareCommand(app);
    AddExportGeoJsonCommand(app);
    AddExportSvgCommand(app);
    AddDemoCommand(app);
    exitCode = 0;
    try {
        std::vector<std::string> arguments = ParserArguments(argc, argv);
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return AfterStdout(app.exit(e));
        }
        std::fprintf(stderr, "pwxform: %s (see pwxform -h)\n", e.what());
        return 2;
    } catch (const piecewise::kit::Error& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pwxform: out of memory\n");
        return 1;
    } catch (const std::exception&) {
        // A library's own text (such as "vector::_M_default_append") tells a user nothing.
        std::fprintf(stderr, "pwxform: internal error; please report the command that led to it\n");
        return 1;
    }
    return AfterStdout(exitCode);
}

} // namespace pwx

int main(int argc, char** argv)
{
    return pwx::RunPwxform(argc, argv);
}
