/*
 * Runs the registered benchmarks and turns their timings into a table of nanoseconds per point
 * with ratios to baselines. A benchmark body calls CountPoints to attach its counter; the reporter
 * collects that counter by benchmark name as runs finish, and PrintTable divides the figures once
 * all runs are done. A baseline is just another benchmark of the same run, found by its full name.
 */
#include "support/Ratios.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace pwbench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto found = run.counters.find("ns_per_point");
            // Aggregate rows such as a mean are left out, as are runs without the counter.
            if (run.run_type == Run::RT_Iteration && found != run.counters.end()) {
                const std::string name = run.run_name.str();
                const double ns = found->second.value * 1e9;
                const auto known = figures_.find(name);
                if (known == figures_.end()) {
                    // The map sorts by name, so this list keeps the order of first appearance for
                    // the table. A name enters both together, so figures_.at finds every name
                    // taken from order_.
                    order_.push_back(name);
                    figures_[name] = ns;
                } else if (ns < known->second) {
                    // Of repeated runs the fastest is the one least disturbed by other work.
                    known->second = ns;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One ratio column per baseline; a benchmark gets a ratio for every comparison whose prefix
    // its name starts with.
    void PrintTable(const std::vector<Comparison>& comparisons) const
    {
        std::vector<std::string> baselines;
        for (const Comparison& c : comparisons) {
            if (std::find(baselines.begin(), baselines.end(), c.baseline) == baselines.end()) {
                baselines.push_back(c.baseline);
            }
        }
        std::printf("\n%-48s %10s", "benchmark", "ns/point");
        for (const std::string& baseline : baselines) {
            std::printf("  %s", ("ratio to " + baseline).c_str());
        }
        std::printf("\n");
        for (const std::string& name : order_) {
            std::printf("%-48s %10.3f", name.c_str(), figures_.at(name));
            for (const std::string& baseline : baselines) {
                const std::string label = "ratio to " + baseline;
                // The cell is as wide as its heading: "ratio to B" has 10 characters, so the ratio
                // is right-aligned in 10.
                std::printf("  %*s", static_cast<int>(label.size()), RatioText(name, baseline, comparisons).c_str());
            }
            std::printf("\n");
        }
    }

private:
    std::string RatioText(const std::string& name, const std::string& baseline,
                          const std::vector<Comparison>& comparisons) const
    {
        // rfind from position 0 can match only at the start, so this tests the prefix; an empty
        // prefix matches every name.
        const bool compared = std::any_of(comparisons.begin(), comparisons.end(), [&](const Comparison& c) {
            return c.baseline == baseline && name.rfind(c.prefix, 0) == 0;
        });
        const auto base = figures_.find(baseline);
        if (!compared || base == figures_.end() || name == baseline) {
            return "-";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.1fx", figures_.at(name) / base->second);
        return text;
    }

    std::map<std::string, double> figures_;
    std::vector<std::string> order_;
};

} // namespace

void AffineInPlace(double* points, int64_t n, const double coefficients[6])
{
    const double a0 = coefficients[0], a1 = coefficients[1], a2 = coefficients[2];
    const double a3 = coefficients[3], a4 = coefficients[4], a5 = coefficients[5];
    for (int64_t k = 0; k < n; ++k) {
        // Both old values are read first, since the second output still needs x after the first
        // has overwritten it.
        const double x = points[2 * k];
        const double y = points[2 * k + 1];
        points[2 * k] = a0 * x + a1 * y + a2;
        points[2 * k + 1] = a3 * x + a4 * y + a5;
    }
}

void CountPoints(benchmark::State& state, int64_t points)
{
    // The rate is points times iterations per second, and kInvert turns it into seconds per point:
    // 1,000,000 points in 2 ms per iteration give 2e-9, which ReportRuns scales to 2 ns.
    state.counters["ns_per_point"] = benchmark::Counter(
        static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int RunWithRatios(int argc, char** argv, const std::vector<Comparison>& comparisons)
{
    // Initialize takes the flags it knows out of argv; anything left over ends the program before
    // a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(comparisons);
    benchmark::Shutdown();
    return 0;
}

} // namespace pwbench
