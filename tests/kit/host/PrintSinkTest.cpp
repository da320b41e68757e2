// The host's print sink across the kit's calls that quiet the class's reports (Compare,
// Invert, Inverse, MapInverse): set before, it still receives reports after, also while other
// threads run those calls at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/jerr.h"
#include "KitCases.h"
#include "piecewise/kit/Fit.h"
#include "piecewise/kit/Model.h"

namespace {

using piecewise::kit::Model;

// Records the lines that reach the host's print sink, to show that kit calls which quiet reports
// neither lose the sink nor keep the host's own reports from it. One test runs each call between
// setting the sink and printing a single report; the other prints steadily while four threads
// repeat such calls. Both tests clear the sink before the HostSink it points to goes out of scope.
struct HostSink {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink is a plain function with a context pointer, so this has to be static and gets its
    // object back from context.
    static void Receive(const char* line, void* context)
    {
        auto* sink = static_cast<HostSink*>(context);
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->lines.emplace_back(line);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }
};

// The 7 and 2 passed here return as line and severity in kHostLine, so the two must be changed
// together.
void PrintOneReport()
{
    Jerr_ErrorReport* report = jerr_CreateErrorReport(u"host", 7, 2, nullptr, u"the host's report", nullptr);
    jerr_PrintErrorReport(report, 0, 0);
    jerr_DeleteErrorReportEx(&report);
}

const char* kHostLine = "host (line 7, severity 2): the host's report";

TEST(KitPrintSink, TheHostsSinkReceivesReportsAfterEachQuietedCall)
{
    const Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"Compare", [&] { EXPECT_EQ(model.Compare(model.Inverse()), piecewise::kit::Comparison::Inverse); }},
        {"Invert",
         [&] {
             // Invert changes the model itself, so it works on a copy and the cases after it still
             // start from the fitted model.
             Model copy(model);
             copy.Invert();
         }},
        {"Inverse", [&] { model.Inverse(); }},
        {"MapInverse",
         [&] {
             Model copy(model);
             std::vector<double> xy{110, 190};
             copy.MapInverse(xy);
             EXPECT_NEAR(xy[0], 5, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        HostSink sink;
        jerr_SetPrintSink(HostSink::Receive, &sink);
        c.call();
        PrintOneReport();
        // Cleared before the checks because a failing ASSERT returns at once, which would leave
        // the sink pointing at a destroyed object.
        jerr_SetPrintSink(nullptr, nullptr);
        // Exactly one line: none would mean that the call did not put the sink back, more that
        // reports it should quiet got through.
        ASSERT_EQ(sink.lines.size(), 1u) << c.name;
        EXPECT_EQ(sink.lines[0], kHostLine) << c.name;
    }
}

TEST(KitPrintSink, CallsOnOtherThreadsTakeNothingFromTheHostsSink)
{
    const Model model = piecewise::kit::Fit(kittest::SquarePoints()).model;
    HostSink sink;
    jerr_SetPrintSink(HostSink::Receive, &sink);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    std::atomic<int> wrong{0};
    std::vector<Model> copies(4, model); // a model is used by one thread at a time
    // Each thread holds a reference into copies, so the vector must keep its size and outlive the
    // threads.
    for (Model& mine : copies) {
        workers.emplace_back([&] {
            while (!stop) {
                if (mine.Compare(mine.Inverse()) != piecewise::kit::Comparison::Inverse) {
                    ++wrong;
                }
            }
        });
    }
    constexpr int kReports = 2000;
    for (int i = 0; i < kReports; ++i) {
        PrintOneReport();
    }
    // The order matters: the loops end only once stop is set, and a thread still joinable when
    // destroyed would terminate the program. After the joins no worker touches wrong or its model
    // any more.
    stop = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    jerr_SetPrintSink(nullptr, nullptr);
    EXPECT_EQ(wrong.load(), 0);
    // Equality covers both directions: fewer lines would be host reports swallowed while a worker
    // was quieting its own, and more would be workers' reports leaking in.
    EXPECT_EQ(sink.Count(), static_cast<size_t>(kReports));
}

} // namespace
