/*
 * Starts the tool as a child process, feeds its standard input through a pipe and collects its
 * exit status, output and peak memory. RunHardened prepares paths, arguments and pipes before the
 * fork, and StartTool then arranges the child's descriptors and signals and replaces it with the
 * tool. The parent writes the input, closes the pipe and waits, in that order, because the tool
 * may read until end of input. Standard error goes to a temporary file, as does captured standard
 * output, so the parent need not drain them while it writes. CountInFile and RepeatedLines serve
 * tests with large output and input.
 */
#include "HardenedRun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "ToolTestSupport.h"

namespace tooltest {

namespace {

// A write to a pipe may take just part of the text, so the loop resumes after the bytes taken. An
// interrupted call is retried; another failure, such as a missing reader, gives false.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The second number in statm counts resident pages: with 4096-byte pages, 1000 pages give 4000
// kilobytes.
int64_t ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// In the child, between fork and exec.
[[noreturn]] void StartTool(const std::vector<const char*>& argv, const HardenedRunOptions& options, int input,
                            int output, const std::string& outPath, const std::string& errPath)
{
    // Between fork and exec only what a child may do: no allocation, descriptors and signals.
    dup2(input, STDIN_FILENO);
    close(input);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    close(err);
    switch (options.stdoutKind) {
    case StdoutKind::File: {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        close(out);
        break;
    }
    case StdoutKind::Full: {
        int out = open("/dev/full", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        close(out);
        break;
    }
    case StdoutKind::Closed:
        close(STDOUT_FILENO);
        break;
    case StdoutKind::PipeNoReader:
        dup2(output, STDOUT_FILENO);
        close(output);
        break;
    }
    // An ignored signal stays ignored across exec, so this choice reaches the tool whatever the
    // test process had set.
    signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    execv(PWXFORM_PATH, const_cast<char* const*>(argv.data()));
    // Reached when execv fails. _exit skips the exit handlers and stream buffers that the child
    // copied from the test.
    _exit(127);
}

} // namespace

HardenedResult RunHardened(const std::vector<std::string>& arguments, const HardenedRunOptions& options)
{
    TempFolder io;
    std::string outPath = options.outPath.empty() ? io / "stdout" : options.outPath, errPath = io / "stderr";
    std::vector<const char*> argv{PWXFORM_PATH};
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    int input[2], output[2] = {-1, -1};
    if (pipe(input) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    if (options.stdoutKind == StdoutKind::PipeNoReader) {
        if (pipe(output) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        close(output[0]); // before the tool starts, so that its first write finds no reader
    }
    HardenedResult result;
    result.launcherKilobytes = ResidentKilobytes();
    pid_t child = fork();
    if (child == 0) {
        // While the child held its own copy of the writing end, the tool would never see end of
        // input.
        close(input[1]);
        StartTool(argv, options, input[0], output[1], outPath, errPath);
    }
    // With this copy open the parent would itself count as a reader, and writing to a tool that
    // has stopped would block instead of failing.
    close(input[0]);
    if (output[1] >= 0) {
        close(output[1]);
    }
    // The tool may stop reading early; a write to it then fails instead of killing the test.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    if (options.feed) {
        bool open = true;
        options.feed([&](const std::string& piece) { return open = open && WriteAll(input[1], piece); });
    }
    close(input[1]);
    sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, so earlier runs in the same test process do not
    // raise the peak.
    wait4(child, &status, 0, &usage);
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.peakKilobytes = usage.ru_maxrss;
    result.out = options.outPath.empty() ? ReadText(outPath) : "";
    result.err = ReadText(errPath);
    return result;
}

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa". The piece must not be
// empty, since the search advances by its length.
int64_t CountInFile(const std::string& path, const std::string& piece)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    std::string window; // the end of the previous chunk, for a piece split between two
    int64_t count = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        window.append(buffer.data(), static_cast<size_t>(in.gcount()));
        size_t at = window.find(piece), searched = 0;
        for (; at != std::string::npos; at = window.find(piece, at + piece.size())) {
            ++count;
            searched = at + piece.size();
        }
        // Keeps one character less than the piece, and none already counted. For "abcde" up to 4
        // characters stay, so "abc" at the end of one chunk meets "de" in the next.
        size_t keep = std::min(window.size() - searched, piece.size() - 1);
        window.erase(0, window.size() - keep);
    }
    return count;
}

Feeder RepeatedLines(const std::string& line, int64_t count)
{
    return [line, count](const std::function<bool(const std::string&)>& put) {
        std::string piece;
        for (int64_t k = 0; k < count; ++k) {
            piece += line;
            piece += '\n';
            // A 15-character line makes 16 bytes with its newline, so 4096 lines go out together;
            // the last batch may be shorter.
            if (piece.size() >= (1 << 16) || k + 1 == count) {
                if (!put(piece)) {
                    return;
                }
                piece.clear();
            }
        }
    };
}

} // namespace tooltest
