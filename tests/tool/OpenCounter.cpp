/*
 * Drains a non-blocking inotify queue into a map from file name to number of opens. The
 * constructor starts the watch, so opens before it are not counted, and Opens consumes the events
 * it reads, so the next call starts from zero.
 */
#include "OpenCounter.h"

#include <cerrno>
#include <stdexcept>

#include <sys/inotify.h>
#include <unistd.h>

namespace tooltest {

OpenCounter::OpenCounter(const std::string& folder)
    : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_OPEN) < 0) {
        // No destructor runs for an object whose constructor throws.
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot watch " + folder);
    }
}

OpenCounter::~OpenCounter()
{
    close(fd);
}

std::map<std::string, int> OpenCounter::Opens()
{
    std::map<std::string, int> counts;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return counts; // EAGAIN: every event so far is read
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                ++counts[event->name];
            } else {
                ++counts["(the folder)"];
            }
            // Events vary in length: the name's len bytes follow the fixed header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace tooltest
