// jerr_SetThreadPrintSink: the calling thread's sink goes ahead of the process-wide one, hands
// back the one it replaces, and leaves other threads alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hostkit/jerr.h"

namespace {

// Copies the line into the vector that context points to, so the text need not outlive the call.
void Keep(const char* line, void* context)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(line);
}

void PrintOne(const char16_t* message)
{
    Jerr_ErrorReport* report = jerr_CreateErrorReport(u"f", 1, 2, nullptr, message, nullptr);
    jerr_PrintErrorReport(report, 0, 0);
    jerr_DeleteErrorReportEx(&report);
}

TEST(ThreadPrintSink, GoesAheadOfTheProcessSinkAndHandsBackTheOneItReplaces)
{
    std::vector<std::string> process, outer, inner, other;
    jerr_SetPrintSink(Keep, &process);
    // Both start out non-null, so finding null afterwards shows that the call wrote to them.
    Jerr_PrintSink previous = Keep;
    void* previousContext = &process;
    jerr_SetThreadPrintSink(Keep, &outer, &previous, &previousContext);
    EXPECT_EQ(previous, nullptr); // none on this thread before
    EXPECT_EQ(previousContext, nullptr);
    PrintOne(u"to outer");

    Jerr_PrintSink saved = nullptr;
    void* savedContext = nullptr;
    jerr_SetThreadPrintSink(Keep, &inner, &saved, &savedContext);
    EXPECT_EQ(saved, &Keep);
    EXPECT_EQ(savedContext, &outer);
    PrintOne(u"to inner");
    // This thread has set no sink of its own, so its line goes to the process sink. Joining at
    // once keeps the vector from being used by two threads and puts this line ahead of the later
    // one.
    std::thread([&] { PrintOne(u"from another thread"); }).join();
    // A caller restores the earlier sink by passing back the saved pair, function and context
    // together.
    jerr_SetThreadPrintSink(saved, savedContext, nullptr, nullptr); // back to outer
    PrintOne(u"to outer again");

    jerr_SetThreadPrintSink(nullptr, nullptr, nullptr, nullptr); // back to the process sink
    PrintOne(u"to the process sink");
    jerr_SetPrintSink(nullptr, nullptr);

    EXPECT_EQ(outer,
              (std::vector<std::string>{"f (line 1, severity 2): to outer", "f (line 1, severity 2): to outer again"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"f (line 1, severity 2): to inner"}));
    EXPECT_EQ(process, (std::vector<std::string>{"f (line 1, severity 2): from another thread",
                                                 "f (line 1, severity 2): to the process sink"}));
}

} // namespace
