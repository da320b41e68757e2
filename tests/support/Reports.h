// Reading error reports and wide texts in tests, and catching what the host prints.
#ifndef PWTEST_REPORTS_H
#define PWTEST_REPORTS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hostkit/jerr.h"
#include "hostkit/jtxt.h"

namespace pwtest {

// The UTF-8 form of a wide text; "" for null.
std::string Utf8(const Jtxt_Char* text);

// One report of a chain, as plain values.
struct ReportEntry {
    std::string function;
    int32_t line = 0;
    int32_t severity = 0;
    std::string message;

    bool operator==(const ReportEntry&) const = default;
};
// For gtest messages: function:line (severity): message.
void PrintTo(const ReportEntry& entry, std::ostream* out);

// The fields of one report; a null report gives "" and 0.
std::string ReportFunction(const Jerr_ErrorReport* report);
std::string ReportMessage(const Jerr_ErrorReport* report);
int32_t ReportLine(const Jerr_ErrorReport* report);
int32_t ReportSeverity(const Jerr_ErrorReport* report);

// The chain from `report` down through the earlier reports, newest first; empty for null.
std::vector<ReportEntry> ReportChain(const Jerr_ErrorReport* report);
// The messages of the chain, newest first.
std::vector<std::string> ChainMessages(const Jerr_ErrorReport* report);
// The function names of the chain, newest first.
std::vector<std::string> ChainFunctions(const Jerr_ErrorReport* report);
// "function:line: message | ..." for failure messages.
std::string DescribeChain(const Jerr_ErrorReport* report);

// Expects the chain's messages and functions, newest first, and severity 2 on top of a chain.
void ExpectChain(const Jerr_ErrorReport* report, const std::vector<std::string>& messages,
                 const std::vector<std::string>& functions);
// Expects the chain a failing operation leaves: its own report (severity 2, `message`) on top
// and, when the failing call reported, that call's injected fault beneath it.
void ExpectFailureChain(const std::vector<ReportEntry>& chain, const std::string& operation, const std::string& message,
                        bool reported, const std::string& failingCall);

// The reports that printed lines show, newest first, read back from the host's printed form
// "function (line N, severity S): message" (lines after the first start "  beneath: ").
// A line not in that form gives an entry with line -1 and the whole line as its message.
std::vector<ReportEntry> PrintedChain(const std::vector<std::string>& lines);

// A report location that releases what it holds when it goes out of scope.
class OwnedReport {
public:
    OwnedReport() = default;
    OwnedReport(const OwnedReport&) = delete;
    OwnedReport& operator=(const OwnedReport&) = delete;
    ~OwnedReport() { jerr_DeleteErrorReportEx(&report_); }

    // The location to hand to a call as its error argument.
    Jerr_ErrorReport** Location() { return &report_; }
    Jerr_ErrorReport* Get() const { return report_; }
    explicit operator bool() const { return report_ != nullptr; }
    void Reset() { jerr_DeleteErrorReportEx(&report_); }

private:
    Jerr_ErrorReport* report_ = nullptr; // owned
};

// While alive, everything jerr_PrintErrorReport writes lands here instead of on stderr, one
// entry per printed line (newest report first, as the host prints a chain).
class PrintCapture {
public:
    PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;
    ~PrintCapture();

    const std::vector<std::string>& Lines() const { return lines_; }
    // All lines joined by '\n'.
    std::string Text() const;
    void Clear() { lines_.clear(); }

private:
    static void Sink(const char* line, void* context);
    std::vector<std::string> lines_;
};

} // namespace pwtest

#endif
