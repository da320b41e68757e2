// Heap, reports, matrices and coordinate blocks, and the test support that watches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/jerr.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/jmsc.h"
#include "hostkit/jtxt.h"
#include "hostkit/testing.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

// Declared with C linkage, so that the call below links only against an unmangled definition.
extern "C" int hostkit_headers_compile_from_c(void);

namespace {

using pwtest::Utf8;

// The tests misuse the heap on purpose (foreign and double releases), so misuses are not counted
// at the end.
class CommonService : public pwtest::HostFixture {
protected:
    CommonService()
        : HostFixture(pwtest::Misuses::kOnPurpose)
    {}
};

TEST_F(CommonService, HeadersCompileFromC)
{
    EXPECT_EQ(hostkit_headers_compile_from_c(), 1);
}

TEST_F(CommonService, HeapBlocksAreZeroFilledCountedAndDistinctForZeroSizes)
{
    auto* bytes = static_cast<unsigned char*>(jmsc_HeapCalloc(100, 3));
    ASSERT_NE(bytes, nullptr);
    // A count of 100 and a size of 3 make 300 bytes; the loop stops at the first one that is not
    // zero.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    void* empty1 = jmsc_HeapCalloc(0, 8);
    void* empty2 = jmsc_HeapCalloc(8, 0);
    // A zero count or a zero size still gets a block with its own address, so null can keep
    // meaning a failed request.
    EXPECT_NE(empty1, nullptr);
    EXPECT_NE(empty2, nullptr);
    EXPECT_NE(empty1, empty2);
    // Three blocks above the baseline: the 300 bytes and the two empty ones, which count like any
    // other. The release of null further down has to be accepted too.
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS] + 3);
    jmsc_HeapFree(bytes);
    jmsc_HeapFree(empty1);
    jmsc_HeapFree(empty2);
    jmsc_HeapFree(nullptr);
}

TEST_F(CommonService, HeapRefusesOverflowAndForeignOrRepeatedReleases)
{
    // The product is about twice what a 64-bit size_t can hold. The heap must answer null rather
    // than let it wrap and hand out a block of the wrong size.
    EXPECT_EQ(jmsc_HeapCalloc(SIZE_MAX / 2, 4), nullptr);
    int onStack = 0;
    int64_t misuses = jtst_Live(JTST_MISUSES);
    jmsc_HeapFree(&onStack);
    void* block = jmsc_HeapCalloc(1, 1);
    jmsc_HeapFree(block);
    jmsc_HeapFree(block);
    // One misuse for the stack address and one for the second release of the block; its first
    // release adds none.
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 2);
}

// Only the first byte of a live block releases it. A pointer into it or just past it, one that is
// not 16-byte aligned, one into address space the heap never used, and one above the 48 bits of
// a user address are each refused and counted, and the block is left live for its own release.
TEST_F(CommonService, HeapRefusesEveryPointerThatIsNotTheStartOfALiveBlock)
{
    auto* block = static_cast<unsigned char*>(jmsc_HeapCalloc(1, 64));
    ASSERT_NE(block, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    struct Case {
        const char* name;
        void* pointer;
    };
    // Three of these stay 16-byte aligned above the block's start (plus 16, plus 64 and bit 60),
    // so alignment alone cannot refuse them. Flipping bit 45 moves the address 32 TiB away while
    // keeping it within 48 bits, and clearing the low four bits keeps it aligned as well.
    const Case cases[] = {
        {"16 bytes into the block", block + 16},
        {"one byte into the block", block + 1},
        {"just past the block", block + 64},
        {"an address the heap never used", reinterpret_cast<void*>((address ^ (std::uintptr_t{1} << 45)) & ~0xFull)},
        {"above 48 bits", reinterpret_cast<void*>(address | (std::uintptr_t{1} << 60))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so that a wrong count in one does not carry over into the
        // next.
        const int64_t misuses = jtst_Live(JTST_MISUSES);
        jmsc_HeapFree(c.pointer);
        EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 1);
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS] + 1);
    }
    block[63] = 1; // still the caller's
    const int64_t misuses = jtst_Live(JTST_MISUSES);
    jmsc_HeapFree(block);
    // The refused releases must not have marked the block as gone: its own release adds no misuse
    // and brings the count back to the baseline.
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses);
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS]);
}

// Two threads that release the same blocks at once: each block is released once and refused
// once, whichever thread comes first.
TEST_F(CommonService, HeapReleasesABlockOnceWhenTwoThreadsReleaseItAtOnce)
{
    constexpr int kBlocks = 20000;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        // The sizes cycle through 16, 32, 48, 64 and 80 bytes, so the two threads meet over blocks
        // of several sizes.
        blocks.push_back(jmsc_HeapCalloc(1, 16 + 16 * (i % 5)));
        ASSERT_NE(blocks.back(), nullptr);
    }
    const int64_t misuses = jtst_Live(JTST_MISUSES);
    // Both threads walk the same vector from the front and only read it, so it needs no lock. The
    // test asks for no block meanwhile, so no address can become live again between its two
    // releases.
    auto releaseAll = [&blocks] {
        for (void* block : blocks) {
            jmsc_HeapFree(block);
        }
    };
    std::thread first(releaseAll);
    std::thread second(releaseAll);
    first.join();
    second.join();
    // The threads make 40000 releases of 20000 blocks, so exactly half must be refused. The
    // counters are read after both joins, when no release is still running.
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + kBlocks);
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS]);
}

// Many live blocks released in a shuffled order: every live block is still found after the
// releases around it, and every block released once is refused the second time.
TEST_F(CommonService, HeapKeepsTrackOfManyBlocksReleasedInAnyOrder)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) {
        // The sizes run from 8 to 56 bytes in steps of 8.
        blocks.push_back(jmsc_HeapCalloc(1 + i % 7, 8));
        ASSERT_NE(blocks.back(), nullptr);
    }
    // A Fisher-Yates shuffle from a fixed seed, so that each run releases in the same order. The
    // generator works modulo 2 to the 64th, where the low bits repeat after short periods, so the
    // index comes from the bits above the 33rd.
    uint64_t state = 12345;
    for (std::size_t i = blocks.size() - 1; i > 0; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(blocks[i], blocks[(state >> 33) % (i + 1)]);
    }
    int64_t misuses = jtst_Live(JTST_MISUSES);
    // The even positions hold 10000 of the 20000 blocks. This first pass must add no misuse; the
    // second pass over the same positions must be refused 10000 times.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        jmsc_HeapFree(blocks[i]);
    }
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses);
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        jmsc_HeapFree(blocks[i]);
    }
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + static_cast<int64_t>(blocks.size() / 2));
    EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), Baseline()[JTST_HEAP_BLOCKS] + static_cast<int64_t>(blocks.size() / 2));
    // The blocks at the odd positions are still live after all the releases around them, so the
    // misuse count must stay where the second pass left it.
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        jmsc_HeapFree(blocks[i]);
    }
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + static_cast<int64_t>(blocks.size() / 2));
}

// Large blocks and matrices released and asked for again, on threads at once and across threads:
// each one reads as zero, whatever its previous holder wrote, and the counters come back.
TEST_F(CommonService, LargeBlocksAskedForAgainReadAsZeroOnEveryThread)
{
    auto allZero = [](const unsigned char* bytes, std::size_t size) {
        return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
    };
    // Each round asks for a large block and a matrix, checks that they read as zero, fills them
    // with other values and releases them. Problems are counted through the pointer rather than
    // asserted, and each thread has its own counter, so the threads share nothing they write
    // except the heap under test.
    auto churn = [&](int seed, int* faults) {
        for (int round = 0; round < 12; ++round) {
            // The size varies from 1 MiB to just under 64 KiB more. Seed 1 in round 1 gives (7919
            // + 104729) % 65536 = 47112, so 1048576 + 47112 = 1095688 bytes.
            const std::size_t size =
                (std::size_t{1} << 20) + static_cast<std::size_t>((seed * 7919 + round * 104729) % 65536);
            auto* block = static_cast<unsigned char*>(jmsc_HeapCalloc(size, 1));
            Jgda_BaseData* matrix =
                jgda_BaseDataCreate(2, 50000 + round * 1000, JGDA_TYPE_DOUBLE, JGDA_KIND_MATRIX, 0, nullptr);
            // A failed request counts as one fault. The releases below still run, as both
            // functions accept null, so whichever of the two was made is not left behind.
            if (block == nullptr || matrix == nullptr) {
                ++*faults;
            } else {
                const auto* rows = reinterpret_cast<const unsigned char*>(matrix->data);
                *faults += !allZero(block, size) + !allZero(rows, 2 * sizeof(double) * matrix->pointCount);
                // Both are dirtied just before their release, so memory that comes back in a later
                // round without being cleared shows up as a fault.
                std::fill(block, block + size, static_cast<unsigned char>(0xA5));
                std::fill(matrix->data, matrix->data + 2 * matrix->pointCount, -1.0);
            }
            jgda_BaseDataDelete(matrix, nullptr);
            jmsc_HeapFree(block);
        }
    };
    std::array<int, 4> faults{};
    std::vector<std::thread> threads;
    // Each thread writes its own element of faults, and the array is read only after the joins.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(churn, t, &faults[t]);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults, (std::array<int, 4>{}));

    // A block released by another thread than its maker's, then one asked for by the maker.
    auto* handed = static_cast<unsigned char*>(jmsc_HeapCalloc(1 << 20, 1));
    ASSERT_NE(handed, nullptr);
    std::fill(handed, handed + (1 << 20), static_cast<unsigned char>(1));
    // Joined at once, so the release by the other thread is complete before this one asks for
    // blocks again.
    std::thread([handed]() { jmsc_HeapFree(handed); }).join();
    int mainFaults = 0;
    churn(9, &mainFaults);
    EXPECT_EQ(mainFaults, 0);
    int64_t misuses = jtst_Live(JTST_MISUSES);
    // The address may have been reused inside churn, but churn released whatever it took, so no
    // live block can start here and the release must be refused.
    jmsc_HeapFree(handed);
    EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + 1) << "a released block stays released";
}

// A release that must read a block's fields first (a coordinate block's slot) takes the block out
// of the registry in the same lookup that checks it. A block of another kind in the slot, a
// matrix already released, or the block itself released again is refused with a report, and
// what was refused is left as it was.
TEST_F(CommonService, CoordinateBlockReleasesRefuseWhatIsNotLiveOfItsKind)
{
    enum class Slot { kMatrix, kHeapBlock, kReleasedMatrix };
    struct Case {
        const char* name;
        Slot slot;
        bool releaseTwice;  // the coordinate block itself released a second time
        const char* report; // the newest report's message, or null for none
        int misuses;        // counted by the calls
    };
    const Case cases[] = {
        {"a matrix", Slot::kMatrix, false, nullptr, 0},
        {"a heap block in the slot", Slot::kHeapBlock, false, "slot 0 does not hold a live matrix; left alone", 0},
        {"a released matrix in the slot", Slot::kReleasedMatrix, false,
         "slot 0 does not hold a live matrix; left alone", 0},
        {"the block released twice", Slot::kMatrix, true, "not a live coordinate block", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jerr_ErrorReport* err = nullptr;
        const int64_t matrices = jtst_Live(JTST_MATRICES);
        const int64_t heapBlocks = jtst_Live(JTST_HEAP_BLOCKS);
        Jfga_CoordBlock* block = jfga_CoordBlockPtrCreate(1, &err);
        ASSERT_NE(block, nullptr);
        // The 10 and the 2 are the element type (doubles) and the kind (matrix), the only values
        // the call accepts, as WrongCallsAreAnsweredWithReports checks.
        block->matrices[0] = jgda_BaseDataCreate(2, 3, 10, 2, 0, &err);
        void* heapBlock = nullptr;
        // The matrix is released before the slot gets something else, as nothing would point to it
        // afterwards. In the kReleasedMatrix case the slot keeps the stale pointer on purpose.
        if (c.slot == Slot::kHeapBlock) {
            jgda_BaseDataDelete(block->matrices[0], &err);
            heapBlock = jmsc_HeapCalloc(1, 64);
            block->matrices[0] = static_cast<Jgda_BaseData*>(heapBlock);
        } else if (c.slot == Slot::kReleasedMatrix) {
            jgda_BaseDataDelete(block->matrices[0], &err);
        }
        // The setup must leave no report behind, so that the one checked below can only come from
        // the block's release.
        ASSERT_EQ(err, nullptr);
        const int64_t misuses = jtst_Live(JTST_MISUSES);
        jfga_CoordBlockDelete(block, &err);
        // The first call has released the block and its live matrix without a report, so here the
        // report and the misuse both come from the second call.
        if (c.releaseTwice) {
            jfga_CoordBlockDelete(block, &err);
        }
        EXPECT_EQ(jtst_Live(JTST_MISUSES), misuses + c.misuses);
        if (c.report == nullptr) {
            EXPECT_EQ(err, nullptr);
        } else {
            ASSERT_NE(err, nullptr);
            EXPECT_EQ(Utf8(jerr_ErrorReportMessage(err)), c.report);
        }
        jerr_DeleteErrorReportEx(&err);
        // The matrix count is back in every case: the matrix went with its block, or the setup had
        // already released it.
        EXPECT_EQ(jtst_Live(JTST_MATRICES), matrices);
        // A heap block refused in the slot is still live, and goes as a heap block.
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBlocks + (heapBlock != nullptr ? 1 : 0));
        // Null in the cases that made no heap block, which the release accepts.
        jmsc_HeapFree(heapBlock);
        EXPECT_EQ(jtst_Live(JTST_HEAP_BLOCKS), heapBlocks);
    }
}

// Small matrices carry no alignment padding; from 16 points on the rows start on 64 bytes. Every
// element of either is writable (the sanitizer build checks the bounds).
TEST_F(CommonService, MatrixRowsFitTheirBlockAtEverySize)
{
    // 15, 16 and 17 stand on both sides of the step in alignment. Zero points must still give a
    // matrix rather than null.
    for (int32_t points : {0, 1, 2, 3, 15, 16, 17, 100}) {
        SCOPED_TRACE(points);
        Jerr_ErrorReport* err = nullptr;
        Jgda_BaseData* matrix = jgda_BaseDataCreate(2, points, 10, 2, 0, &err);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(matrix->data) % (points >= 16 ? 64 : alignof(double)), 0u);
        // The two rows follow each other without a gap, so one index covers both: 3 points use
        // data[0] to data[5], the y row starting at data[3].
        for (int32_t k = 0; k < 2 * points; ++k) {
            EXPECT_EQ(matrix->data[k], 0.0);
            matrix->data[k] = k;
        }
        jgda_BaseDataDelete(matrix, &err);
        EXPECT_EQ(err, nullptr);
    }
}

TEST_F(CommonService, ReportsFormatWideTextAndNumbersAndChain)
{
    Jerr_ErrorReport* beneath = jerr_CreateErrorReport(u"inner", 7, 1, nullptr, u"plain", nullptr);
    Jerr_ErrorReport* report = jerr_CreateErrorReport(u"outer", 42, 2, beneath, u"Can't use a %s object (%d%%, %x)",
                                                      u"Jxfr_XForm", -12, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(Utf8(jerr_ErrorReportFunction(report)), "outer");
    EXPECT_EQ(jerr_ErrorReportLine(report), 42);
    EXPECT_EQ(jerr_ErrorReportSeverity(report), 2);
    // %s takes the text and %d takes -12, %% becomes a single percent sign, and %x, which the
    // formatter does not know, stays as written.
    EXPECT_EQ(Utf8(jerr_ErrorReportMessage(report)), "Can't use a Jxfr_XForm object (-12%, %x)");
    EXPECT_EQ(jerr_ErrorReportEarlier(report), beneath);
    EXPECT_EQ(Utf8(jerr_ErrorReportMessage(jerr_ErrorReportEarlier(report))), "plain");
    EXPECT_EQ(jtst_Live(JTST_REPORTS), Baseline()[JTST_REPORTS] + 2);
    // The release sets the caller's pointer to null. The next call therefore passes the address of
    // a null pointer and the last one no address at all, and both must do nothing.
    jerr_DeleteErrorReportEx(&report);
    EXPECT_EQ(report, nullptr);
    jerr_DeleteErrorReportEx(&report);
    jerr_DeleteErrorReportEx(nullptr);
}

TEST_F(CommonService, ASingleReportIsOneHeapBlock)
{
    Jerr_ErrorReport* report = jerr_CreateErrorReport(u"f", 1, 2, nullptr, u"m", nullptr);
    EXPECT_EQ(jtst_Live(JTST_REPORTS), Baseline()[JTST_REPORTS] + 1);
    // Released as a plain heap block instead of through jerr_DeleteErrorReportEx. This suits a
    // report made without an earlier one, as there is nothing beneath it to release as well.
    jmsc_HeapFree(report);
}

TEST_F(CommonService, PrintWritesTheChainNewestFirstToTheSink)
{
    std::vector<std::string> lines;
    // The lambda captures nothing, so it converts to a plain function pointer, and the vector
    // reaches it through the context argument. Each line is copied into a string, so it need not
    // outlive the call.
    jerr_SetPrintSink(
        [](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    Jerr_ErrorReport* report = jerr_CreateErrorReport(
        u"outer", 3, 2, jerr_CreateErrorReport(u"inner", 9, 2, nullptr, u"deep \u00e9", nullptr), u"top", nullptr);
    jerr_PrintErrorReport(report, 0, 0);
    // The sink holds the address of lines, so it is removed before the vector goes out of scope.
    // It comes before the first ASSERT, which would leave the test early on a failure.
    jerr_SetPrintSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "outer (line 3, severity 2): top");
    // A report beneath the newest is indented and marked, and the code unit 00E9 arrives as its
    // two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(lines[1], "  beneath: inner (line 9, severity 2): deep \xc3\xa9");
    EXPECT_NE(report, nullptr);
    jerr_DeleteErrorReportEx(&report);
}

TEST_F(CommonService, TextComparisonIsByCodeUnit)
{
    struct Case {
        const Jtxt_Char* a;
        const Jtxt_Char* b;
        int sign;
    };
    // Null sorts before empty text and equals itself. The last case needs an unsigned comparison:
    // FFFF is above the letter a, but read as a signed 16-bit value it would be -1 and sort below
    // it.
    const Case cases[] = {
        {u"Piecewise_Model", u"Piecewise_Model", 0},
        {u"Jxfr_XForm", u"Piecewise_Model", -1},
        {u"abc", u"ab", 1},
        {u"", u"", 0},
        {nullptr, u"", -1},
        {nullptr, nullptr, 0},
        {u"\uffff", u"a", 1},
    };
    for (const Case& c : cases) {
        int result = jtxt_Text_strcmp(c.a, c.b);
        // Only the sign of the result is fixed, so it is first reduced to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << Utf8(c.a) << " vs " << Utf8(c.b);
    }
    EXPECT_EQ(jtxt_Text_strlen(u"four"), 4u);
}

TEST_F(CommonService, MatricesLayTheirRowsOutAsDocumented)
{
    Jerr_ErrorReport* err = nullptr;
    Jgda_BaseData* matrix = jgda_BaseDataCreate(2, 5, 10, 2, 0, &err);
    ASSERT_EQ(err, nullptr);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->pointCount, 5);
    EXPECT_EQ(matrix->stride, 8);
    // Five doubles of 8 bytes make an x row of 40 bytes, and the y row starts right behind it.
    EXPECT_EQ(matrix->yOffset, 40);
    auto* base = reinterpret_cast<char*>(matrix->data);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(*reinterpret_cast<double*>(base + k * matrix->stride), 0.0);
        *reinterpret_cast<double*>(base + k * matrix->stride) = k;
        *reinterpret_cast<double*>(base + k * matrix->stride + matrix->yOffset) = -k;
    }
    // The last y was written through stride and yOffset at byte 4 * 8 + 40 = 72, which is element
    // 9 of data, so both ways of addressing agree.
    EXPECT_EQ(matrix->data[9], -4.0);
    EXPECT_EQ(jtst_Live(JTST_MATRICES), Baseline()[JTST_MATRICES] + 1);
    jgda_BaseDataDelete(matrix, &err);
    EXPECT_EQ(err, nullptr);
    jgda_BaseDataDelete(nullptr, &err);
    EXPECT_EQ(err, nullptr);
}

TEST_F(CommonService, WrongCallsAreAnsweredWithReports)
{
    struct Case {
        const char* label;
        int32_t rows, points, type, kind, flags;
        const char* message;
    };
    // Each case changes one argument of the accepted call (2, 4, 10, 2, 0), so the message can
    // only be about that one.
    const Case cases[] = {
        {"three rows", 3, 4, 10, 2, 0, "unsupported row count 3 (only 2)"},
        {"negative count", 2, -1, 10, 2, 0, "negative point count -1"},
        {"unknown type", 2, 4, 7, 2, 0, "unknown element type 7 (only 10, doubles)"},
        {"unknown kind", 2, 4, 10, 1, 0, "unknown kind 1 (only 2, matrix)"},
        {"flags", 2, 4, 10, 2, 1, "unknown flags 1"},
    };
    for (const Case& c : cases) {
        Jerr_ErrorReport* err = nullptr;
        EXPECT_EQ(jgda_BaseDataCreate(c.rows, c.points, c.type, c.kind, c.flags, &err), nullptr) << c.label;
        ASSERT_NE(err, nullptr) << c.label;
        EXPECT_EQ(Utf8(jerr_ErrorReportMessage(err)), c.message) << c.label;
        EXPECT_EQ(Utf8(jerr_ErrorReportFunction(err)), "jgda_BaseDataCreate") << c.label;
        jerr_DeleteErrorReportEx(&err);
    }
    Jerr_ErrorReport* err = nullptr;
    // Stack memory that no create call returned; its release must report it instead of taking it
    // for a matrix.
    double notAMatrix[8] = {};
    jgda_BaseDataDelete(reinterpret_cast<Jgda_BaseData*>(notAMatrix), &err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(Utf8(jerr_ErrorReportMessage(err)), "not a live matrix");
    jerr_DeleteErrorReportEx(&err);
    EXPECT_EQ(jfga_CoordBlockPtrCreate(2, &err), nullptr);
    EXPECT_NE(err, nullptr);
    jerr_DeleteErrorReportEx(&err);
    // Differs from the accepted call (2, 4, 1, 10) only in its last argument.
    EXPECT_EQ(jfga_BaseCoordBlockCreate(2, 4, 1, 9, &err), nullptr);
    EXPECT_NE(err, nullptr);
    jerr_DeleteErrorReportEx(&err);
}

TEST_F(CommonService, CoordinateBlocksOwnTheMatrixInTheirSlot)
{
    Jerr_ErrorReport* err = nullptr;
    Jfga_CoordBlock* filled = jfga_BaseCoordBlockCreate(2, 4, 1, 10, &err);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->matrices[0], nullptr);
    EXPECT_EQ(filled->matrices[0]->pointCount, 4);
    Jfga_CoordBlock* empty = jfga_CoordBlockPtrCreate(1, &err);
    ASSERT_NE(empty, nullptr);
    // jfga_CoordBlockPtrCreate leaves the slot null for the caller to fill, whereas
    // jfga_BaseCoordBlockCreate makes the matrix itself.
    EXPECT_EQ(empty->matrices[0], nullptr);
    empty->matrices[0] = jgda_BaseDataCreate(2, 3, 10, 2, 0, &err);
    EXPECT_EQ(jtst_Live(JTST_BLOCKS), Baseline()[JTST_BLOCKS] + 2);
    EXPECT_EQ(jtst_Live(JTST_MATRICES), Baseline()[JTST_MATRICES] + 2);
    // A matrix goes with the block that holds it, even one the caller put there, so neither matrix
    // gets a release of its own.
    jfga_CoordBlockDelete(filled, &err);
    jfga_CoordBlockDelete(empty, &err);
    jfga_CoordBlockDelete(nullptr, &err);
    EXPECT_EQ(err, nullptr);
}

TEST_F(CommonService, ABlockWithAForeignSlotIsReleasedAndReported)
{
    Jerr_ErrorReport* err = nullptr;
    Jfga_CoordBlock* block = jfga_CoordBlockPtrCreate(1, &err);
    double foreign[16] = {};
    // The slot points at the test's own stack. The block's release has to leave that alone and say
    // so in a report.
    block->matrices[0] = reinterpret_cast<Jgda_BaseData*>(foreign);
    jfga_CoordBlockDelete(block, &err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(Utf8(jerr_ErrorReportMessage(err)), "slot 0 does not hold a live matrix; left alone");
    jerr_DeleteErrorReportEx(&err);
}

TEST_F(CommonService, FaultsHitTheNthCallInEachMode)
{
    // All three numbers count calls from this point, not from the fault before: call 1 succeeds,
    // call 2 gives null and a report, call 3 a matrix and a report, and call 4 null without a
    // report.
    jtst_FailCall(JTST_jgda_BaseDataCreate, 2, JTST_FAULT_BOTH);
    jtst_FailCall(JTST_jgda_BaseDataCreate, 3, JTST_FAULT_REPORT);
    jtst_FailCall(JTST_jgda_BaseDataCreate, 4, JTST_FAULT_NULL);
    EXPECT_EQ(jtst_PendingFaults(), 3);
    Jerr_ErrorReport* err = nullptr;
    Jgda_BaseData* first = jgda_BaseDataCreate(2, 1, 10, 2, 0, &err);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(jgda_BaseDataCreate(2, 1, 10, 2, 0, &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(Utf8(jerr_ErrorReportFunction(err)), "jgda_BaseDataCreate");
    EXPECT_EQ(Utf8(jerr_ErrorReportMessage(err)), "injected fault");
    jerr_DeleteErrorReportEx(&err);
    // In report mode the matrix is made all the same, so the test has to release it although err
    // is set.
    Jgda_BaseData* third = jgda_BaseDataCreate(2, 1, 10, 2, 0, &err);
    EXPECT_NE(third, nullptr);
    EXPECT_NE(err, nullptr);
    jerr_DeleteErrorReportEx(&err);
    EXPECT_EQ(jgda_BaseDataCreate(2, 1, 10, 2, 0, &err), nullptr);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(jtst_PendingFaults(), 0);
    // jmsc_HeapCalloc has no argument for a report, so a fault in report mode shows as null.
    jtst_FailCall(JTST_jmsc_HeapCalloc, 1, JTST_FAULT_REPORT);
    EXPECT_EQ(jmsc_HeapCalloc(1, 1), nullptr);
    jgda_BaseDataDelete(first, &err);
    jgda_BaseDataDelete(third, &err);
    EXPECT_EQ(err, nullptr);
}

TEST_F(CommonService, ReleasesStillReleaseUnderAFault)
{
    Jerr_ErrorReport* err = nullptr;
    Jfga_CoordBlock* block = jfga_BaseCoordBlockCreate(2, 4, 1, 10, &err);
    // The faulted call reports, yet it is not repeated: the block counts as released, and a second
    // release would be refused as not live.
    jtst_FailCall(JTST_jfga_CoordBlockDelete, 1, JTST_FAULT_BOTH);
    jfga_CoordBlockDelete(block, &err);
    ASSERT_NE(err, nullptr);
    jerr_DeleteErrorReportEx(&err);
    Jgda_BaseData* matrix = jgda_BaseDataCreate(2, 4, 10, 2, 0, &err);
    jtst_FailCall(JTST_jgda_BaseDataDelete, 1, JTST_FAULT_REPORT);
    jgda_BaseDataDelete(matrix, &err);
    EXPECT_NE(err, nullptr);
    jerr_DeleteErrorReportEx(&err);
}

TEST_F(CommonService, TheLogRecordsTheCallersCallsOnlyInOrder)
{
    Jerr_ErrorReport* err = nullptr;
    jtst_LogBegin();
    // This call makes a matrix too, but the log holds only what the test itself calls, hence four
    // entries for the four calls up to jtst_LogEnd.
    Jfga_CoordBlock* block = jfga_BaseCoordBlockCreate(2, 4, 1, 10, &err);
    void* heap = jmsc_HeapCalloc(6, 8);
    jfga_CoordBlockDelete(block, &err);
    jmsc_HeapFree(heap);
    jtst_LogEnd();
    // These two calls come after the end of the log, so they add no entry and the count for
    // jmsc_HeapCalloc stays at 1.
    jmsc_HeapFree(jmsc_HeapCalloc(1, 1));
    ASSERT_EQ(jtst_LogSize(), 4);
    EXPECT_EQ(jtst_LogAt(0).op, JTST_jfga_BaseCoordBlockCreate);
    EXPECT_EQ(jtst_LogAt(0).arg1, 4);
    EXPECT_EQ(jtst_LogAt(1).op, JTST_jmsc_HeapCalloc);
    EXPECT_EQ(jtst_LogAt(1).arg1, 6);
    EXPECT_EQ(jtst_LogAt(1).arg2, 8);
    EXPECT_EQ(jtst_LogAt(2).op, JTST_jfga_CoordBlockDelete);
    // The block is gone by now; only its address is compared, and nothing is read through it.
    EXPECT_EQ(jtst_LogAt(2).object, block);
    EXPECT_EQ(jtst_LogAt(3).op, JTST_jmsc_HeapFree);
    EXPECT_EQ(jtst_LogAt(3).object, heap);
    // An index one past the last entry answers with JTST_OP_NONE.
    EXPECT_EQ(jtst_LogAt(4).op, JTST_OP_NONE);
    EXPECT_EQ(jtst_LogCount(JTST_jmsc_HeapCalloc), 1);
    EXPECT_STREQ(jtst_OperationName(JTST_jmos_PolyIntersect), "jmos_PolyIntersect");
}

} // namespace
