/*
 * Builds the pwxform command line from one registration function per subcommand, parses the
 * arguments and turns the outcome into an exit code. Subcommand callbacks run inside the parse
 * call, so what they throw reaches the same catch blocks as a mistake in the arguments. A callback
 * that ends normally can still choose a code through SetExitCode, and that code is returned once
 * stdout is flushed.
 */
#include "Cli.h"

#include <cstdio>
#include <exception>
#include <new>

#include "StandardOutput.h"
#include "ToolError.h"

namespace pwx {

namespace {
int exitCode = 0;

// The exit code once stdout is flushed: 1, with the one line, when anything written to it was lost.
int AfterStdout(int code) {
    try {
        FinishStdout();
    } catch (const ToolError& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    }
    return code;
}
} // namespace

void SetExitCode(int code) { exitCode = code; }

int RunPwxform(int argc, char** argv) {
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
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 raises a help request as a parse error with code 0; its text goes to stdout, so
        // the flush check applies here too.
        if (e.get_exit_code() == 0) {
            return AfterStdout(app.exit(e));
        }
        std::fprintf(stderr, "pwxform: %s (see pwxform -h)\n", e.what());
        return 2;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pwxform: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    }
    return AfterStdout(exitCode);
}

} // namespace pwx
