// The measure of every benchmark here: nanoseconds per point, and the ratio to a plain affine
// loop over a buffer of the same size, measured in the same run.
#ifndef PWBENCH_RATIOS_H
#define PWBENCH_RATIOS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace pwbench {

// The baseline: one affine applied in place by a plain loop.
void AffineInPlace(double* points, int64_t n, const double coefficients[6]);

// Gives the run a "ns_per_point" counter for `points` points mapped per iteration.
void CountPoints(benchmark::State& state, int64_t points);

// A benchmark whose name starts with `prefix` is compared with the benchmark named `baseline`;
// it may be compared with more than one.
struct Comparison {
    std::string prefix;
    std::string baseline;
};

// Runs the registered benchmarks, then prints a table of ns per point and ratios.
int RunWithRatios(int argc, char** argv, const std::vector<Comparison>& comparisons);

} // namespace pwbench

#endif
