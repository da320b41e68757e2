#include "files/TemporaryFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace piecewise::kit {

namespace {

constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;

// A slot is claimed, then its path written, then marked ready; the handler reads ready slots only.
char paths[kSlots][kPathBytes];
std::atomic<bool> claimed[kSlots];
std::atomic<bool> ready[kSlots];
std::atomic<bool> installed{false};

void RemoveAndDie(int signal)
{
    for (int i = 0; i < kSlots; ++i) {
        if (ready[i].load()) {
            unlink(paths[i]);
        }
    }
    // Ends the process as the signal would have, so the caller sees the signal and not an exit code.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers()
{
    if (installed.exchange(true)) {
        return;
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue; // an ignored signal (a background job's SIGINT) stays ignored
        }
        struct sigaction action {};
        action.sa_handler = RemoveAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

SignalsHeld::SignalsHeld()
{
    InstallHandlers();
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

SignalsHeld::~SignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int RememberTemporary(const std::string& path)
{
    if (path.size() >= kPathBytes) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (claimed[i].compare_exchange_strong(expected, true)) {
            std::memcpy(paths[i], path.c_str(), path.size() + 1);
            ready[i].store(true);
            return i;
        }
    }
    return -1;
}

void ForgetTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots) {
        ready[slot].store(false);
        claimed[slot].store(false);
    }
}

} // namespace piecewise::kit
