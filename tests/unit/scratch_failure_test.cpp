// The fit takes three blocks per call: the relative copy, then the x and the
// y array. Whichever of them cannot be had, the call must end with no line,
// the level's ceiling as its result, and nothing left allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bits.h"
#include "quillfen.h"
#include "sample_window.h"
#include "scratch.h"

namespace {

// Counts the library's scratch allocations and makes a chosen one fail, then checks that a failed
// fit gives no line and that no block stays allocated. The counters are static because the library
// takes plain function pointers, so each test resets them before it installs the pair. The
// parameterised tests fail request 1, 2 or 3 of a call; the plain tests fail none and check block
// counts and how null arguments restore the defaults. Tests put the standard functions back when
// done, since the hooks outlive a test.
struct FailingAllocator {
    static inline int calls = 0;
    static inline int failAt = 0;  // 1-based; 0 never fails
    static inline int live = 0;

    static void* allocate(std::size_t bytes) {
        // Failed requests count too, so the counter shows where the fit stopped; it is at least 1
        // here, so a failAt of 0 never matches.
        if (++calls == failAt) return nullptr;
        void* block = std::malloc(bytes);
        if (block != nullptr) ++live;
        return block;
    }
    static void release(void* block) {
        if (block != nullptr) --live;
        std::free(block);
    }
};

class ScratchFailure : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        FailingAllocator::calls = 0;
        FailingAllocator::failAt = GetParam();
        FailingAllocator::live = 0;
        quillfen::setScratchAllocator(FailingAllocator::allocate, FailingAllocator::release);
    }
    void TearDown() override { quillfen::setScratchAllocator(nullptr, nullptr); }
};

TEST_P(ScratchFailure, FitGivesNoLineAndLeaksNothing) {
    quillfen::SampleWindow window;
    window.push(0.0, 0.5);
    window.push(10.0, 0.4);
    // Starts away from zero, so the checks below pass only if the fit writes both results.
    double slope = 1.0;
    double intercept = 1.0;
    window.fitLine(slope, intercept);
    EXPECT_EQ(FailingAllocator::calls, GetParam()) << "allocation stops at the failed one";
    EXPECT_EQ(bitsOf(slope), bitsOf(0.0));
    EXPECT_EQ(bitsOf(intercept), bitsOf(0.0));
    EXPECT_EQ(FailingAllocator::live, 0);
}

TEST_P(ScratchFailure, AddYieldsTheCeilingAndKeepsTheSample) {
    clear();
    double result = 0.0;
    add(0.0, 0.9, &result);
    // The add above also advanced the counter; restarting it makes this add fail at the same
    // request.
    FailingAllocator::calls = 0;
    add(100.0, 0.8, &result);  // would be about 700 with a line
    EXPECT_EQ(bitsOf(result), bitsOf(7200.0));
    EXPECT_EQ(FailingAllocator::live, 0);

    // The failed call still recorded its sample.
    FailingAllocator::failAt = 0;
    add(200.0, 0.7, &result);
    // The level falls 0.001 per unit, so from 0.7 down to 0.1 takes about 600.
    EXPECT_EQ(bitsOf(result), bitsOf(599.9999999999986));
    EXPECT_EQ(FailingAllocator::live, 0);
    clear();
}

std::string allocationName(const ::testing::TestParamInfo<int>& info) {
    // Parameters start at 1, so index 0 only pads the array.
    const char* names[] = {"", "RelativeCopy", "XArray", "YArray"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, ScratchFailure, ::testing::Values(1, 2, 3), allocationName);

TEST(Scratch, EveryCallReleasesWhatItTook) {
    FailingAllocator::calls = 0;
    FailingAllocator::failAt = 0;
    FailingAllocator::live = 0;
    quillfen::setScratchAllocator(FailingAllocator::allocate, FailingAllocator::release);
    clear();
    double result = 0.0;
    for (int i = 0; i < 15; ++i) add(i * 10.0, 0.9 - 0.01 * i, &result);
    quillfen::setScratchAllocator(nullptr, nullptr);
    // 15 adds of three blocks each; the first add, with a single sample, takes its three as well.
    EXPECT_EQ(FailingAllocator::calls, 45);
    EXPECT_EQ(FailingAllocator::live, 0);
    clear();
}

// Each null argument puts back the standard function for its side alone.
TEST(Scratch, NullArgumentsRestoreMallocAndFree) {
    struct Case {
        quillfen::AllocateFn allocate;
        quillfen::ReleaseFn release;
        int allocateCalls;
        int releaseCalls;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 0},
        {nullptr, FailingAllocator::release, 0, 1},
        {FailingAllocator::allocate, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        FailingAllocator::calls = 0;
        FailingAllocator::failAt = 0;
        FailingAllocator::live = 0;
        // Both hooks go in first, so that a null in the case has something to replace.
        quillfen::setScratchAllocator(FailingAllocator::allocate, FailingAllocator::release);
        quillfen::setScratchAllocator(c.allocate, c.release);
        void* block = quillfen::allocateScratch(64);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(FailingAllocator::calls, c.allocateCalls);
        quillfen::releaseScratch(block);
        // Can be -1: in the second case malloc's block is never counted, but its release is.
        EXPECT_EQ(FailingAllocator::live, c.allocateCalls - c.releaseCalls);
    }
    quillfen::setScratchAllocator(nullptr, nullptr);
}

}  // namespace
