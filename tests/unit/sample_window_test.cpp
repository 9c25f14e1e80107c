/*
 * Checks the window that holds the last ten samples: how it fills, evicts, empties and hands out
 * its contents. Each test pushes samples and then reads them back through copyOf(), whose xs are
 * measured from the oldest sample's x while the ys stay as pushed. Zeros are compared by their
 * bits because == takes 0.0 and -0.0 for equal.
 */
#include "sample_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"

namespace {

using quillfen::Sample;
using quillfen::SampleWindow;

// relativeSamples() hands its buffer to the caller, who must release it. The samples are copied
// into the vector first, since the buffer may not be read after that.
std::vector<Sample> copyOf(const SampleWindow& window) {
    quillfen::SampleCopy copy = window.relativeSamples();
    std::vector<Sample> result(copy.samples, copy.samples + copy.length);
    quillfen::releaseSamples(copy);
    return result;
}

std::vector<double> xsOf(const std::vector<Sample>& samples) {
    std::vector<double> xs;
    for (const Sample& s : samples) xs.push_back(s.x);
    return xs;
}

TEST(SampleWindow, NewWindowIsEmpty) {
    const SampleWindow window;
    EXPECT_EQ(window.count(), 0);
    EXPECT_EQ(bitsOf(window.oldestX()), bitsOf(0.0));
    EXPECT_TRUE(copyOf(window).empty());
}

TEST(SampleWindow, OneSampleIsItsOwnOrigin) {
    SampleWindow window;
    window.push(5.0, 0.7);
    EXPECT_EQ(window.count(), 1);
    EXPECT_EQ(window.oldestX(), 5.0);
    const auto copy = copyOf(window);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(bitsOf(copy[0].x), bitsOf(0.0));
    EXPECT_EQ(copy[0].y, 0.7);
}

TEST(SampleWindow, FillsToTenThenEvictsTheOldest) {
    SampleWindow window;
    for (int i = 1; i <= 10; ++i) window.push(i, i * 0.01);
    EXPECT_EQ(window.count(), 10);
    EXPECT_EQ(window.oldestX(), 1.0);
    EXPECT_EQ(xsOf(copyOf(window)), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The eleventh sample pushes out x = 1, so 2 becomes the origin and the xs 2 to 11 read as 0
    // to 9 again.
    window.push(11.0, 0.42);
    EXPECT_EQ(window.count(), 10);
    EXPECT_EQ(window.oldestX(), 2.0);
    const auto copy = copyOf(window);
    EXPECT_EQ(xsOf(copy), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(copy.back().y, 0.42);
}

TEST(SampleWindow, AfterWrappingTwiceHoldsTheLastTenInArrivalOrder) {
    SampleWindow window;
    for (int i = 1; i <= 25; ++i) window.push(i, 100.0 + i);
    const auto copy = copyOf(window);
    ASSERT_EQ(copy.size(), 10u);
    // Of 25 pushes the last ten, 16 to 25, remain: at j = 0 x is 16 - 16 = 0 and y is 100 + 16.
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(copy[j].x, j) << j;
        EXPECT_EQ(copy[j].y, 116.0 + j) << j;
    }
    EXPECT_EQ(window.oldestX(), 16.0);
}

TEST(SampleWindow, ResetEmptiesAndTheNextPushStartsAfresh) {
    // One sample, one short of full, exactly full, and three past full, where the oldest no longer
    // sits where the first push went.
    for (int pushes : {1, 9, 10, 13}) {
        SampleWindow window;
        for (int i = 0; i < pushes; ++i) window.push(i + 1.0, 0.5);
        window.reset();
        EXPECT_EQ(window.count(), 0) << pushes;
        EXPECT_EQ(bitsOf(window.oldestX()), bitsOf(0.0)) << pushes;
        EXPECT_TRUE(copyOf(window).empty()) << pushes;

        window.push(40.0, 0.3);
        EXPECT_EQ(window.count(), 1) << pushes;
        EXPECT_EQ(window.oldestX(), 40.0) << pushes;
        const auto copy = copyOf(window);
        ASSERT_EQ(copy.size(), 1u);
        EXPECT_EQ(copy[0].y, 0.3) << pushes;
    }
}

TEST(SampleWindow, KeepsArrivalOrderWhenTimeRunsBackwards) {
    SampleWindow window;
    window.push(10.0, 0.1);
    window.push(4.0, 0.2);
    window.push(10.0, 0.3);
    window.push(7.5, 0.4);
    // The origin is the sample that came first, not the smallest x: 4 - 10 is -6 and 7.5 - 10 is
    // -2.5.
    EXPECT_EQ(xsOf(copyOf(window)), (std::vector<double>{0.0, -6.0, 0.0, -2.5}));
}

TEST(SampleWindow, StoresValuesThatAreNotFinite) {
    SampleWindow window;
    window.push(1.0, std::numeric_limits<double>::quiet_NaN());
    // The infinite x comes second on purpose: measured from the origin 1 it stays infinite,
    // whereas as the origin it would give infinity minus infinity, a NaN.
    window.push(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    const auto copy = copyOf(window);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_TRUE(std::isnan(copy[0].y));
    EXPECT_EQ(copy[1].x, std::numeric_limits<double>::infinity());
    EXPECT_EQ(copy[1].y, -std::numeric_limits<double>::infinity());
}

}  // namespace
