// The host's call log as a test reads it.
#ifndef PWTEST_CALLLOG_H
#define PWTEST_CALLLOG_H

#include <string>
#include <vector>

#include "hostkit/testing.h"

namespace pwtest {

// Logs this thread's host calls from construction until Stop() or destruction.
class CallLog {
public:
    CallLog() { jtst_LogBegin(); }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;
    ~CallLog() { jtst_LogEnd(); }

    void Stop() { jtst_LogEnd(); }
    // Clears what was logged so far and goes on logging.
    void Restart() { jtst_LogBegin(); }

    std::vector<Jtst_Call> Calls() const;
    std::vector<Jtst_Operation> Operations() const;
    // The operations' names in order, separated by single spaces: "jmsc_HeapCalloc jxfr_XFormCopy".
    std::string Names() const;
    int Count(Jtst_Operation op) const { return jtst_LogCount(op); }
    int Size() const { return jtst_LogSize(); }
};

} // namespace pwtest

#endif
