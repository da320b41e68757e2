/*
 * Copies the host's call log, in order, into vectors and strings that the test owns. Operations()
 * and Names() both go through Calls(), so each use reads the log afresh, as it stands at that
 * moment.
 */
#include "support/CallLog.h"

namespace pwtest {

std::vector<Jtst_Call> CallLog::Calls() const
{
    std::vector<Jtst_Call> calls;
    const int32_t size = jtst_LogSize();
    for (int32_t i = 0; i < size; ++i) {
        calls.push_back(jtst_LogAt(i));
    }
    return calls;
}

std::vector<Jtst_Operation> CallLog::Operations() const
{
    std::vector<Jtst_Operation> operations;
    for (const Jtst_Call& call : Calls()) {
        operations.push_back(call.op);
    }
    return operations;
}

std::string CallLog::Names() const
{
    std::string names;
    for (const Jtst_Call& call : Calls()) {
        if (!names.empty()) {
            names.push_back(' ');
        }
        names.append(jtst_OperationName(call.op));
    }
    return names;
}

} // namespace pwtest
