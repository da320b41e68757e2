#include "support/Reports.h"

#include <regex>
#include <sstream>

namespace pwtest {

std::string Utf8(const Jtxt_Char* text)
{
    if (text == nullptr) {
        return {};
    }
    const size_t needed = jtxt_TextToUtf8(text, nullptr, 0);
    std::string out(needed + 1, '\0');
    jtxt_TextToUtf8(text, out.data(), out.size());
    out.resize(needed);
    return out;
}

void PrintTo(const ReportEntry& entry, std::ostream* out)
{
    *out << entry.function << ":" << entry.line << " (severity " << entry.severity << "): " << entry.message;
}

std::string ReportFunction(const Jerr_ErrorReport* report) { return Utf8(jerr_ErrorReportFunction(report)); }
std::string ReportMessage(const Jerr_ErrorReport* report) { return Utf8(jerr_ErrorReportMessage(report)); }
int32_t ReportLine(const Jerr_ErrorReport* report) { return jerr_ErrorReportLine(report); }
int32_t ReportSeverity(const Jerr_ErrorReport* report) { return jerr_ErrorReportSeverity(report); }

std::vector<ReportEntry> ReportChain(const Jerr_ErrorReport* report)
{
    std::vector<ReportEntry> chain;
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

std::vector<ReportEntry> PrintedChain(const std::vector<std::string>& lines)
{
    static const std::regex form(R"(^(?:  beneath: )?(.*) \(line (-?[0-9]+), severity (-?[0-9]+)\): (.*)$)");
    std::vector<ReportEntry> chain;
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, form)) {
            chain.push_back({match[1].str(), std::stoi(match[2].str()), std::stoi(match[3].str()), match[4].str()});
        } else {
            chain.push_back({"", -1, 0, line});
        }
    }
    return chain;
}

PrintCapture::PrintCapture() { jerr_SetPrintSink(&PrintCapture::Sink, this); }

PrintCapture::~PrintCapture() { jerr_SetPrintSink(nullptr, nullptr); }

void PrintCapture::Sink(const char* line, void* context)
{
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

} // namespace pwtest
