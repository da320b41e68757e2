// The Python binding's CRS guard: set on some threads while others read, every read is one of
// the values set, whole. Run under ThreadSanitizer by make test-tsan.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GuardedCrs.h"

namespace {

using piecewise::python::GuardedCrs;

// Past the short-string size, so that each set frees the text a racing reader would copy.
const std::string kFirst(120, 'a');
const std::string kSecond(200, 'b');

TEST(GuardedCrs, ReadersOnTwelveThreadsSeeWholeValuesWhileFourThreadsSet)
{
    GuardedCrs crs(piecewise::kit::ModelCrs{kFirst, kSecond});
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::vector<std::thread> writers;
    for (int k = 0; k < 4; ++k) {
        writers.emplace_back([&crs, &writing, k]() {
            for (int i = k; writing.load(); ++i) {
                crs.SetOutput(i % 2 == 0 ? kFirst : kSecond);
                crs.SetInput(i % 2 == 0 ? kSecond : kFirst);
            }
        });
    }
    std::vector<std::thread> readers;
    for (int k = 0; k < 12; ++k) {
        readers.emplace_back([&crs, &torn]() {
            for (int i = 0; i < 2000; ++i) {
                piecewise::kit::ModelCrs read = crs.Get();
                if ((read.output != kFirst && read.output != kSecond) ||
                    (read.input != kFirst && read.input != kSecond)) {
                    ++torn;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    writing = false;
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(torn.load(), 0);
    const piecewise::kit::ModelCrs last = crs.Get();
    EXPECT_TRUE(last.output == kFirst || last.output == kSecond);
}

TEST(GuardedCrs, AMovedGuardKeepsTheValues)
{
    GuardedCrs made(piecewise::kit::ModelCrs{"EPSG:2393", "EPSG:3067"});
    GuardedCrs moved(std::move(made));
    EXPECT_EQ(moved.Get(), (piecewise::kit::ModelCrs{"EPSG:2393", "EPSG:3067"}));
    moved.SetOutput("");
    EXPECT_EQ(moved.Get().output, "");
}

} // namespace
