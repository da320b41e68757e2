// Counts the files opened in one folder while it watches, by anyone, as a user's strace would
// show them (inotify: no tracing rights needed).
#ifndef PWTEST_OPENCOUNTER_H
#define PWTEST_OPENCOUNTER_H

#include <map>
#include <string>

namespace tooltest {

class OpenCounter {
public:
    explicit OpenCounter(const std::string& folder); // throws std::runtime_error without inotify
    ~OpenCounter();
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // How often each name in the folder was opened since the last call.
    std::map<std::string, int> Opens();

private:
    int fd = -1;
};

} // namespace tooltest

#endif
