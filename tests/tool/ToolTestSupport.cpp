/*
 * Starts the built tool or a shell command as a child process and hands its exit status and output
 * back to the test. For the tool, a temporary folder holds stdin, stdout and stderr as files, so a
 * long output cannot block the child as a full pipe would. The parent runs the caller's action
 * while the child works, then waits, and only then reads the files.
 */
#include "ToolTestSupport.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tooltest {

RunResult RunTool(const std::vector<std::string>& arguments, const std::string& input)
{
    return RunTool(arguments, input, RunControl{});
}

RunResult RunTool(const std::vector<std::string>& arguments, const std::string& input, const RunControl& control)
{
#ifndef PWXFORM_PATH
    (void)arguments;
    (void)input;
    (void)control;
    throw std::runtime_error("PWXFORM_PATH is not set");
#else
    TempFolder io;
    std::string in = io / "stdin", out = io / "stdout", err = io / "stderr";
    WriteText(in, input);
    pid_t child = fork();
    if (child == 0) {
        std::freopen(in.c_str(), "rb", stdin);
        std::freopen(out.c_str(), "wb", stdout);
        std::freopen(err.c_str(), "wb", stderr);
        if (control.addressSpaceBytes != 0) {
            struct rlimit limit {
                control.addressSpaceBytes, control.addressSpaceBytes
            };
            // Set after the fork, so the limit binds the child alone; it stays in force across
            // execv.
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        std::string program = PWXFORM_PATH;
        argv.push_back(program.data());
        // execv takes writable char pointers, so argv points into these copies, which must outlive
        // the call.
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (control.whileRunning) {
        control.whileRunning(child);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    RunResult result;
    result.peakKilobytes = usage.ru_maxrss;
    // A tool ended by SIGKILL (9) gives 137, as a shell reports it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
#endif
}

int RunApp(const std::string& command, std::string* out)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    int status = pclose(pipe);
    if (out != nullptr) {
        *out = text;
    }
    return status;
}

} // namespace tooltest
