// pwxform: every subcommand registered on one CLI11 application, each in its own file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <signal.h>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "StandardOutput.h"

namespace pwx {

void AddFitCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddImportTinCommand(CLI::App& app);
void AddTransformCommand(CLI::App& app);
void AddWindowCommand(CLI::App& app);
void AddWarpCommand(CLI::App& app);
void AddWarpVectorCommand(CLI::App& app);
std::vector<std::string> ParserArguments(int argc, char** argv);
void AddInfoCommand(CLI::App& app);
void AddInvertCommand(CLI::App& app);
void AddCompareCommand(CLI::App& app);
void AddExportGeoJsonCommand(CLI::App& app);
void AddExportSvgCommand(CLI::App& app);
void AddExportTinCommand(CLI::App& app);
void AddExportGcpsCommand(CLI::App& app);
void AddDemoCommand(CLI::App& app);

#ifndef PWXFORM_VERSION
#define PWXFORM_VERSION "unknown"
#endif

namespace {
int exitCode = 0;
int troubleCode = 1;

// Removes the kit's temporary files, then ends the process as the signal would have, so that the
// caller sees the signal and not an exit code. Async-signal-safe throughout.
void RemoveTemporariesAndDie(int signal)
{
    piecewise::kit::RemoveLiveTemporaryFiles();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// The tool, unlike the library, owns its process: a signal that ends it takes its temporary
// files with it. An ignored signal (a background job's SIGINT) stays ignored.
void RemoveTemporariesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// The exit code once stdout is flushed: 1, with the one line, when anything written to it was lost.
int AfterStdout(int code)
{
    try {
        FinishStdout();
    } catch (const piecewise::kit::Error& e) {
        std::fprintf(stderr, "pwxform: %s\n", e.what());
        return 1;
    }
    return code;
}

bool IsSubcommand(CLI::App& app, const std::string& name)
{
    return !app.get_subcommands([&](CLI::App* command) { return command->get_name() == name; }).empty();
}
} // namespace

// A subcommand calls this when its work ends with a non-zero code that is not an error
// (compare: "different").
void SetExitCode(int code)
{
    exitCode = code;
}

// A subcommand whose exit code 1 is an answer calls this first, so that its trouble (an error)
// exits with another code (compare: 2, as cmp and diff).
void SetTroubleExitCode(int code)
{
    troubleCode = code;
}

// Parses and runs; returns the process exit code. Errors are printed as one line on stderr.
int RunPwxform(int argc, char** argv)
{
    CLI::App app{"pwxform: fit, inspect, store and apply piecewise coordinate transformations", "pwxform"};
    app.set_version_flag("--version", std::string("pwxform ") + PWXFORM_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);
    AddFitCommand(app);
    AddCheckCommand(app);
    AddImportTinCommand(app);
    AddTransformCommand(app);
    AddWindowCommand(app);
    AddWarpCommand(app);
    AddWarpVectorCommand(app);
    AddInfoCommand(app);
    AddInvertCommand(app);
    AddCompareCommand(app);
    AddExportGeoJsonCommand(app);
    AddExportSvgCommand(app);
    AddExportTinCommand(app);
    AddExportGcpsCommand(app);
    AddDemoCommand(app);
    exitCode = 0;
    troubleCode = 1;
    // The parser would only say that a subcommand is required.
    if (argc > 1 && argv[1][0] != '-' && !IsSubcommand(app, argv[1])) {
        std::fprintf(stderr, "pwxform: %s: unknown subcommand (see pwxform -h)\n", argv[1]);
        return 2;
    }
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
        return troubleCode;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pwxform: out of memory\n");
        return troubleCode;
    } catch (const std::exception&) {
        // A library's own text (such as "vector::_M_default_append") tells a user nothing.
        std::fprintf(stderr, "pwxform: internal error; please report the command that led to it\n");
        return troubleCode;
    }
    return AfterStdout(exitCode);
}

} // namespace pwx

int main(int argc, char** argv)
{
    pwx::RemoveTemporariesOnSignals();
    return pwx::RunPwxform(argc, argv);
}
