#include "support/Ratios.h"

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
            if (run.run_type == Run::RT_Iteration && found != run.counters.end()) {
                const std::string name = run.run_name.str();
                const double ns = found->second.value * 1e9;
                const auto known = figures_.find(name);
                if (known == figures_.end()) {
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

    void PrintTable(const std::vector<Comparison>& comparisons) const
    {
        std::printf("\n%-56s %12s %10s\n", "benchmark", "ns/point", "ratio");
        for (const std::string& name : order_) {
            const double ns = figures_.at(name);
            std::string baseline;
            for (const Comparison& c : comparisons) {
                if (name.rfind(c.prefix, 0) == 0) {
                    baseline = c.baseline;
                    break;
                }
            }
            const auto base = figures_.find(baseline);
            if (base == figures_.end() || name == baseline) {
                std::printf("%-56s %12.3f %10s\n", name.c_str(), ns, "-");
            } else {
                std::printf("%-56s %12.3f %9.1fx\n", name.c_str(), ns, ns / base->second);
            }
        }
    }

private:
    std::map<std::string, double> figures_;
    std::vector<std::string> order_;
};

} // namespace

void AffineInPlace(double* points, int64_t n, const double coefficients[6])
{
    const double a0 = coefficients[0], a1 = coefficients[1], a2 = coefficients[2];
    const double a3 = coefficients[3], a4 = coefficients[4], a5 = coefficients[5];
    for (int64_t k = 0; k < n; ++k) {
        const double x = points[2 * k];
        const double y = points[2 * k + 1];
        points[2 * k] = a0 * x + a1 * y + a2;
        points[2 * k + 1] = a3 * x + a4 * y + a5;
    }
}

void CountPoints(benchmark::State& state, int64_t points)
{
    state.counters["ns_per_point"] = benchmark::Counter(static_cast<double>(points),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

int RunWithRatios(int argc, char** argv, const std::vector<Comparison>& comparisons)
{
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
