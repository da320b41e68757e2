// The temporary files the tool is writing, removed when SIGINT, SIGTERM or SIGHUP ends it.
// The registry is a fixed table so that the signal handler touches nothing but it and unlink.
#ifndef PIECEWISE_KIT_TEMPORARYFILES_H
#define PIECEWISE_KIT_TEMPORARYFILES_H

#include <string>

#include <signal.h>

namespace piecewise::kit {

// Holds SIGINT, SIGTERM and SIGHUP back on this thread while alive (installing the handlers
// first), so that a file made and remembered under it is never missed by the handler.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

// Puts path in the table and returns its slot, or -1
// when the table is full or the path too long (the file is then only removed by its owner).
int RememberTemporary(const std::string& path);
// Takes the slot out of the table; -1 is accepted.
void ForgetTemporary(int slot);

} // namespace piecewise::kit

#endif
