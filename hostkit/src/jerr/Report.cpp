/*
 * Builds, chains, prints and releases error reports. MakeReport puts each one in a single heap
 * block and takes over the chain handed to it, so an error pointer leads from the newest report
 * down to the oldest. Fail, Failf and ReportCaught widen UTF-8 text for it, while
 * jerr_CreateErrorReport expands a wide format itself. Printing walks the chain and hands each
 * line to the thread's sink, else to the process-wide sink, else to stderr; a mutex guards the
 * process-wide pair.
 */
#include "jerr/Report.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "jtxt/Text.h"
#include "support/Support.h"

namespace hk {
namespace {

Jerr_ErrorReport* MakeReport(const Jtxt_Char* function, std::size_t functionLength, int32_t line, int32_t severity,
                             Jerr_ErrorReport* earlier, const Jtxt_Char* message, std::size_t messageLength)
{
    // One extra character for each terminating zero. Lengths 3 and 5 give 3 + 1 + 5 + 1 = 10
    // characters, with the message starting at text[4]. The zeros are not written below, so the
    // block has to come zeroed from Allocate.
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
    // A null text comes with length 0, and memcpy must not be given a null pointer even for 0
    // bytes.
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
        // A % that ends the format is kept, so "50%" stays "50%"; testing it here also keeps ++i
        // below from stepping past the terminator.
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
            // No argument is consumed here, so a following %s or %d reads the next argument in
            // line.
            out.push_back(u'%');
            out.push_back(spec);
        }
    }
    return out;
}

std::mutex g_sinkLock;
Jerr_PrintSink g_sink = nullptr;
void* g_sinkContext = nullptr;
thread_local Jerr_PrintSink t_sink = nullptr;
thread_local void* t_sinkContext = nullptr;

void PrintLine(const std::string& line)
{
    if (t_sink != nullptr) {
        t_sink(line.c_str(), t_sinkContext);
        return;
    }
    // Held while the sink runs, so that sink and context cannot change mid-call. A process-wide
    // sink must therefore neither print a report nor call jerr_SetPrintSink, as the mutex is not
    // recursive.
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
        // Read before Release, since the link lies in the block being freed.
        Jerr_ErrorReport* earlier = report->earlier;
        Release(report, JTST_REPORTS);
        report = earlier;
    }
}

// Takes ownership of earlier even when it returns null, so the caller must not use that chain
// afterwards.
Jerr_ErrorReport* NewReport(const Jtxt_Char* function, int32_t line, int32_t severity, Jerr_ErrorReport* earlier,
                            const Jtxt_Char* message)
{
    return MakeReport(function, TextLength(function), line, severity, earlier, message, TextLength(message));
}

// Puts a new report of severity 2 on top of *err, which must already be null or a live chain. Both
// texts are converted before MakeReport receives the chain, so an exception there leaves *err
// unchanged. A null err means that the caller wants no report.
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

// Call this only inside a catch block: the bare throw raises the current exception again to sort
// it by type, and without one the program terminates. bad_alloc is tested first because it derives
// from std::exception.
void ReportCaught(Jerr_ErrorReport** err, const char* function, int32_t line) noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        Fail(err, function, line, "No memory");
    } catch (const std::exception& e) {
        Fail(err, function, line, e.what());
    } catch (...) {
        Fail(err, function, line, "Unexpected failure");
    }
}

void Failf(Jerr_ErrorReport** err, const char* function, int32_t line, const char* format, ...)
{
    // vsnprintf cuts a longer message to 511 bytes and still terminates it.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Fail(err, function, line, buffer);
}

} // namespace hk

namespace {

constexpr const char* kCreate = "jerr_CreateErrorReport";
constexpr const char* kDelete = "jerr_DeleteErrorReportEx";
constexpr const char* kPrint = "jerr_PrintErrorReport";

} // namespace

extern "C" {

JHK_API Jerr_ErrorReport* jerr_CreateErrorReport(const Jtxt_Char* function, int32_t line, int32_t severity,
                                                 Jerr_ErrorReport* earlier, const Jtxt_Char* format, ...)
{
    // The chain handed in is released on every path where no new report takes it over.
    Jerr_ErrorReport* held = earlier;
    va_list args;
    // va_start and va_end have to stand in the variadic function itself; the lambda only borrows
    // args by reference.
    va_start(args, format);
    const hk::Call call{JTST_jerr_CreateErrorReport, earlier, nullptr, line, severity, hk::Faults::kSilent};
    Jerr_ErrorReport* report = hk::Entry<Jerr_ErrorReport*>(kCreate, call, nullptr, nullptr, [&] {
        std::u16string message = hk::FormatWide(format, args);
        // The new report takes the chain, and releases it itself when it cannot be made.
        Jerr_ErrorReport* chain = std::exchange(held, nullptr);
        return hk::MakeReport(function, hk::TextLength(function), line, severity, chain, message.c_str(),
                              message.size());
    });
    va_end(args);
    // Null once the lambda has passed the chain on; still set when the lambda never got as far as
    // the exchange.
    hk::DeleteReportChain(held);
    return report;
}

JHK_API void jerr_DeleteErrorReportEx(Jerr_ErrorReport** report)
{
    const hk::Call call{
        JTST_jerr_DeleteErrorReportEx, report == nullptr ? nullptr : *report, nullptr, 0, 0, hk::Faults::kNone};
    hk::Entry(kDelete, call, nullptr, [&] {
        if (report == nullptr) {
            return;
        }
        // The caller's pointer is cleared as well, so a second call with it finds an empty chain.
        hk::DeleteReportChain(*report);
        *report = nullptr;
    });
}

JHK_API void jerr_PrintErrorReport(const Jerr_ErrorReport* report, int32_t, int32_t)
{
    // Printing is best effort; the report stays the caller's either way.
    hk::Entry(kPrint, {JTST_jerr_PrintErrorReport, report, nullptr, 0, 0, hk::Faults::kNone}, nullptr, [&] {
        for (const Jerr_ErrorReport* r = report; r != nullptr; r = r->earlier) {
            std::string line = hk::TextToUtf8(r->Function());
            line += " (line " + std::to_string(r->line) + ", severity " + std::to_string(r->severity) + "): ";
            line += hk::TextToUtf8(r->Message());
            if (r != report) {
                line.insert(0, "  beneath: ");
            }
            hk::PrintLine(line);
        }
    });
}

// Sets both values under one lock, so PrintLine cannot pair a new sink with an old context. A null
// sink brings back stderr.
JHK_API void jerr_SetPrintSink(Jerr_PrintSink sink, void* context)
{
    std::lock_guard<std::mutex> guard(hk::g_sinkLock);
    hk::g_sink = sink;
    hk::g_sinkContext = context;
}

// Hands out the old pair before replacing it, so that a caller can put it back later. No lock is
// needed, as both variables belong to the calling thread.
JHK_API void jerr_SetThreadPrintSink(Jerr_PrintSink sink, void* context, Jerr_PrintSink* previous,
                                     void** previousContext)
{
    if (previous != nullptr) {
        *previous = hk::t_sink;
    }
    if (previousContext != nullptr) {
        *previousContext = hk::t_sinkContext;
    }
    hk::t_sink = sink;
    hk::t_sinkContext = sink != nullptr ? context : nullptr;
}

// The text is borrowed: it lies inside the report's own block and ends with it.
JHK_API const Jtxt_Char* jerr_ErrorReportFunction(const Jerr_ErrorReport* report)
{
    return report == nullptr ? nullptr : report->Function();
}
JHK_API int32_t jerr_ErrorReportLine(const Jerr_ErrorReport* report)
{
    return report == nullptr ? 0 : report->line;
}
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
