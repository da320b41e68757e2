/*
 * Turns host error reports into strings and entries that tests can compare. ReportChain walks from
 * the given report to the earlier ones, and the message list, the function list and the one-line
 * description are all drawn from it, so they share its order. Printed output takes another route:
 * PrintCapture collects the lines while it is alive, and PrintedChain parses such lines back into
 * the same kind of entry.
 */
#include "support/Reports.h"

#include <exception>
#include <sstream>

#include <gtest/gtest.h>

namespace pwtest {

std::string Utf8(const Jtxt_Char* text)
{
    if (text == nullptr) {
        return {};
    }
    // The first call only measures. The buffer gets one more byte for the terminator, which the
    // resize cuts off again: 3 bytes of text use a buffer of 4.
    const size_t needed = jtxt_TextToUtf8(text, nullptr, 0);
    std::string out(needed + 1, '\0');
    jtxt_TextToUtf8(text, out.data(), out.size());
    out.resize(needed);
    return out;
}

// GoogleTest finds this function by its name and uses it to show an entry when a check fails.
void PrintTo(const ReportEntry& entry, std::ostream* out)
{
    *out << entry.function << ":" << entry.line << " (severity " << entry.severity << "): " << entry.message;
}

std::string ReportFunction(const Jerr_ErrorReport* report)
{
    return Utf8(jerr_ErrorReportFunction(report));
}
std::string ReportMessage(const Jerr_ErrorReport* report)
{
    return Utf8(jerr_ErrorReportMessage(report));
}
int32_t ReportLine(const Jerr_ErrorReport* report)
{
    return jerr_ErrorReportLine(report);
}
int32_t ReportSeverity(const Jerr_ErrorReport* report)
{
    return jerr_ErrorReportSeverity(report);
}

std::vector<ReportEntry> ReportChain(const Jerr_ErrorReport* report)
{
    std::vector<ReportEntry> chain;
    // A null report gives an empty chain, so the functions built on this one accept null too.
    for (const Jerr_ErrorReport* r = report; r != nullptr; r = jerr_ErrorReportEarlier(r)) {
        chain.push_back({ReportFunction(r), ReportLine(r), ReportSeverity(r), ReportMessage(r)});
    }
    return chain;
}

std::vector<std::string> ChainMessages(const Jerr_ErrorReport* report)
{
    std::vector<std::string> messages;
    for (const ReportEntry& entry : ReportChain(report)) {
        messages.push_back(entry.message);
    }
    return messages;
}

std::vector<std::string> ChainFunctions(const Jerr_ErrorReport* report)
{
    std::vector<std::string> functions;
    for (const ReportEntry& entry : ReportChain(report)) {
        functions.push_back(entry.function);
    }
    return functions;
}

std::string DescribeChain(const Jerr_ErrorReport* report)
{
    if (report == nullptr) {
        return "(no report)";
    }
    std::ostringstream out;
    bool first = true;
    for (const ReportEntry& entry : ReportChain(report)) {
        out << (first ? "" : " | ") << entry.function << ":" << entry.line << ": " << entry.message;
        first = false;
    }
    return out.str();
}

namespace {

// "function (line N, severity S): message", read by hand: the separators are found from the
// left, so a message may hold anything.
bool ParsePrintedLine(std::string line, ReportEntry& entry)
{
    // The prefix is cut from this function's own copy of the line, so that the function name
    // starts at position 0.
    const std::string beneath = "  beneath: ";
    if (line.compare(0, beneath.size(), beneath) == 0) {
        line.erase(0, beneath.size());
    }
    const size_t open = line.find(" (line ");
    // Each search starts where the one before matched, which keeps the separators in order. After
    // a miss the start is 0 only to stay valid; the check below rejects the line anyway.
    const size_t comma = line.find(", severity ", open == std::string::npos ? 0 : open);
    const size_t close = line.find("): ", comma == std::string::npos ? 0 : comma);
    if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) {
        return false;
    }
    try {
        size_t used = 0;
        const std::string number = line.substr(open + 7, comma - open - 7);
        entry.line = std::stoi(number, &used);
        // stoi stops at the first character that is no digit, so "12x" would pass as 12 without
        // this check.
        if (used != number.size()) {
            return false;
        }
        const std::string severity = line.substr(comma + 11, close - comma - 11);
        entry.severity = std::stoi(severity, &used);
        if (used != severity.size()) {
            return false;
        }
    } catch (const std::exception&) {
        // stoi throws on text without a number and on values out of range; both mean the line does
        // not parse.
        return false;
    }
    entry.function = line.substr(0, open);
    entry.message = line.substr(close + 3);
    return true;
}

} // namespace

std::vector<ReportEntry> PrintedChain(const std::vector<std::string>& lines)
{
    std::vector<ReportEntry> chain;
    for (const std::string& line : lines) {
        ReportEntry entry;
        if (!ParsePrintedLine(line, entry)) {
            // The whole entry is replaced, since a failed parse may have set some fields. Keeping
            // the raw line as message preserves count and order and shows the text in a failed
            // comparison.
            entry = {"", -1, 0, line};
        }
        chain.push_back(entry);
    }
    return chain;
}

PrintCapture::PrintCapture()
{
    // The host is given this object's address, so the object must stay in place until the
    // destructor clears the sink.
    jerr_SetPrintSink(&PrintCapture::Sink, this);
}

PrintCapture::~PrintCapture()
{
    jerr_SetPrintSink(nullptr, nullptr);
}

void PrintCapture::Sink(const char* line, void* context)
{
    // The context is the pointer the constructor registered. A null line is stored as an empty
    // one, because a string cannot be built from null.
    static_cast<PrintCapture*>(context)->lines_.emplace_back(line == nullptr ? "" : line);
}

std::string PrintCapture::Text() const
{
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text.append(lines_[i]);
    }
    return text;
}

void ExpectChain(const Jerr_ErrorReport* report, const std::vector<std::string>& messages,
                 const std::vector<std::string>& functions)
{
    EXPECT_EQ(ChainMessages(report), messages);
    EXPECT_EQ(ChainFunctions(report), functions);
    // Null is allowed here: with two empty lists it passes as "no report expected".
    if (report != nullptr) {
        EXPECT_EQ(ReportSeverity(report), 2);
    }
}

void ExpectFailureChain(const std::vector<ReportEntry>& chain, const std::string& operation, const std::string& message,
                        bool reported, const std::string& failingCall)
{
    // Fatal, because the lines below index into the chain.
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0].function, operation);
    EXPECT_EQ(chain[0].severity, 2);
    EXPECT_EQ(chain[0].message, message);
    if (!reported) {
        EXPECT_EQ(chain.size(), 1u);
        return;
    }
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].function, failingCall);
    EXPECT_EQ(chain[1].message, "injected fault");
}

} // namespace pwtest
