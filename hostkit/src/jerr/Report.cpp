#include "jerr/Report.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "jtxt/Text.h"
#include "support/Support.h"

namespace hk {
namespace {

Jerr_ErrorReport* MakeReport(const Jtxt_Char* function, std::size_t functionLength, int32_t line, int32_t severity,
                             Jerr_ErrorReport* earlier, const Jtxt_Char* message, std::size_t messageLength)
{
    std::size_t chars = functionLength + 1 + messageLength + 1;
    std::size_t bytes = offsetof(Jerr_ErrorReport, text) + chars * sizeof(Jtxt_Char);
    auto* report = static_cast<Jerr_ErrorReport*>(Allocate(1, bytes, JTST_REPORTS));
    if (report == nullptr) {
        // A chain must never be lost silently: without memory for the new report it goes too.
        DeleteReportChain(earlier);
        return nullptr;
    }
    report->earlier = earlier;
    report->line = line;
    report->severity = severity;
    report->functionLength = static_cast<uint32_t>(functionLength);
    report->messageLength = static_cast<uint32_t>(messageLength);
    if (functionLength > 0) {
        std::memcpy(report->text, function, functionLength * sizeof(Jtxt_Char));
    }
    if (messageLength > 0) {
        std::memcpy(report->text + functionLength + 1, message, messageLength * sizeof(Jtxt_Char));
    }
    return report;
}

// Expands %s (wide text), %d (int) and %%; anything else after % stays as it is.
std::u16string FormatWide(const Jtxt_Char* format, va_list args)
{
    std::u16string out;
    if (format == nullptr) {
        return out;
    }
    for (std::size_t i = 0; format[i] != 0; ++i) {
        if (format[i] != u'%' || format[i + 1] == 0) {
            out.push_back(format[i]);
            continue;
        }
        Jtxt_Char spec = format[++i];
        if (spec == u's') {
            const Jtxt_Char* text = va_arg(args, const Jtxt_Char*);
            out += text == nullptr ? std::u16string(u"(null)") : std::u16string(text);
        } else if (spec == u'd') {
            int value = va_arg(args, int);
            for (char c : std::to_string(value)) {
                out.push_back(static_cast<Jtxt_Char>(c));
            }
        } else if (spec == u'%') {
            out.push_back(u'%');
        } else {
            out.push_back(u'%');
            out.push_back(spec);
        }
    }
    return out;
}

std::mutex g_sinkLock;
Jerr_PrintSink g_sink = nullptr;
void* g_sinkContext = nullptr;

void PrintLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    if (g_sink != nullptr) {
        g_sink(line.c_str(), g_sinkContext);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void DeleteReportChain(Jerr_ErrorReport* report)
{
    while (report != nullptr) {
        Jerr_ErrorReport* earlier = report->earlier;
        Release(report, JTST_REPORTS);
        report = earlier;
    }
}

Jerr_ErrorReport* NewReport(const Jtxt_Char* function, int32_t line, int32_t severity, Jerr_ErrorReport* earlier,
                            const Jtxt_Char* message)
{
    return MakeReport(function, TextLength(function), line, severity, earlier, message, TextLength(message));
}

void Fail(Jerr_ErrorReport** err, const char* function, int32_t line, const char* message)
{
    if (err == nullptr) {
        return;
    }
    try {
        std::u16string wideFunction = Utf8ToText(function == nullptr ? "" : function);
        std::u16string wideMessage = Utf8ToText(message == nullptr ? "" : message);
        *err = MakeReport(wideFunction.c_str(), wideFunction.size(), line, 2, *err, wideMessage.c_str(),
                          wideMessage.size());
    } catch (...) {
        // Out of memory while reporting: keep whatever chain is already there.
    }
}

void Failf(Jerr_ErrorReport** err, const char* function, int32_t line, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Fail(err, function, line, buffer);
}

} // namespace hk

extern "C" {

JHK_API Jerr_ErrorReport* jerr_CreateErrorReport(const Jtxt_Char* function, int32_t line, int32_t severity,
                                                 Jerr_ErrorReport* earlier, const Jtxt_Char* format, ...)
{
    int fault = hk::Enter(JTST_jerr_CreateErrorReport, earlier, nullptr, line, severity);
    if (fault != 0) {
        hk::DeleteReportChain(earlier);
        return nullptr;
    }
    try {
        va_list args;
        va_start(args, format);
        std::u16string message = hk::FormatWide(format, args);
        va_end(args);
        return hk::MakeReport(function, hk::TextLength(function), line, severity, earlier, message.c_str(),
                              message.size());
    } catch (...) {
        hk::DeleteReportChain(earlier);
        return nullptr;
    }
}

JHK_API void jerr_DeleteErrorReportEx(Jerr_ErrorReport** report)
{
    hk::Enter(JTST_jerr_DeleteErrorReportEx, report == nullptr ? nullptr : *report, nullptr, 0, 0);
    if (report == nullptr) {
        return;
    }
    hk::DeleteReportChain(*report);
    *report = nullptr;
}

JHK_API void jerr_PrintErrorReport(const Jerr_ErrorReport* report, int32_t, int32_t)
{
    hk::Enter(JTST_jerr_PrintErrorReport, report, nullptr, 0, 0);
    try {
        for (const Jerr_ErrorReport* r = report; r != nullptr; r = r->earlier) {
            std::string line = hk::TextToUtf8(r->Function());
            line += " (line " + std::to_string(r->line) + ", severity " + std::to_string(r->severity) + "): ";
            line += hk::TextToUtf8(r->Message());
            if (r != report) {
                line.insert(0, "  beneath: ");
            }
            hk::PrintLine(line);
        }
    } catch (...) {
        // Printing is best effort; the report stays the caller's either way.
    }
}

JHK_API void jerr_SetPrintSink(Jerr_PrintSink sink, void* context)
{
    std::lock_guard<std::mutex> guard(hk::g_sinkLock);
    hk::g_sink = sink;
    hk::g_sinkContext = context;
}

JHK_API const Jtxt_Char* jerr_ErrorReportFunction(const Jerr_ErrorReport* report)
{
    return report == nullptr ? nullptr : report->Function();
}
JHK_API int32_t jerr_ErrorReportLine(const Jerr_ErrorReport* report) { return report == nullptr ? 0 : report->line; }
JHK_API int32_t jerr_ErrorReportSeverity(const Jerr_ErrorReport* report)
{
    return report == nullptr ? 0 : report->severity;
}
JHK_API const Jtxt_Char* jerr_ErrorReportMessage(const Jerr_ErrorReport* report)
{
    return report == nullptr ? nullptr : report->Message();
}
JHK_API const Jerr_ErrorReport* jerr_ErrorReportEarlier(const Jerr_ErrorReport* report)
{
    return report == nullptr ? nullptr : report->earlier;
}

} // extern "C"
