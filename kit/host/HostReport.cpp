/*
 * Converts host text to UTF-8 and flattens a chain of host reports into one line, which
 * ThrowIfReport throws as an Error after releasing the report.
 */
#include "host/HostReport.h"

#include "piecewise/kit/Error.h"

namespace piecewise::kit {

std::string Utf8(const Jtxt_Char* text)
{
    if (text == nullptr) {
        return {};
    }
    // The first call only measures; the buffer then gets one extra byte for the terminator, which
    // the last resize drops.
    size_t needed = jtxt_TextToUtf8(text, nullptr, 0);
    std::string out(needed + 1, '\0');
    jtxt_TextToUtf8(text, out.data(), out.size());
    out.resize(needed);
    return out;
}

std::string ReportText(const Jerr_ErrorReport* report)
{
    std::string text;
    std::string previous;
    for (const Jerr_ErrorReport* r = report; r != nullptr; r = jerr_ErrorReportEarlier(r)) {
        std::string message = Utf8(jerr_ErrorReportMessage(r));
        // Trimming comes before the comparison, so "Failed." followed by "Failed" is shown once.
        // Only neighbours are compared.
        while (!message.empty() && (message.back() == '.' || message.back() == ' ')) {
            message.pop_back();
        }
        if (message.empty() || message == previous) {
            continue;
        }
        if (!text.empty()) {
            text += ": ";
        }
        text += message;
        previous = message;
    }
    return text.empty() ? std::string("unknown host failure") : text;
}

void ThrowIfReport(Jerr_ErrorReport*& report, const std::string& context)
{
    if (report == nullptr) {
        return;
    }
    // The text is copied out before the report that owns the messages is deleted.
    std::string text = ReportText(report);
    jerr_DeleteErrorReportEx(&report);
    throw Error(context + ": " + text, text);
}

} // namespace piecewise::kit
