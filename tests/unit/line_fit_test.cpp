/*
 * Checks the least-squares line through samples of time and level, comparing bits except where the
 * result is NaN. Most tests push samples into a fresh SampleWindow and read back its line; the
 * last two call the static leastSquares on plain arrays, to set the count, the pointers and the
 * coordinates directly. What decides the outcome is D = n * sum(x^2) - sum(x)^2: when it is NaN or
 * below 1e-15, slope and intercept are both 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"
#include "sample_window.h"

namespace {

using quillfen::SampleWindow;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Line {
    double slope;
    double intercept;
};

// Samples go in oldest first, and a window holds the last ten, so a longer list gives the line of
// its end alone.
Line fit(const std::vector<std::pair<double, double>>& samples) {
    SampleWindow window;
    for (const auto& [x, y] : samples) window.push(x, y);
    // The start values are not 0, so a zero line in a result was stored by fitLine and not left
    // over.
    Line line{-1.0, -1.0};
    window.fitLine(line.slope, line.intercept);
    return line;
}

struct FitCase {
    const char* path;
    std::vector<std::pair<double, double>> samples;
    double slope;
    double intercept;
};

TEST(LineFit, ExactSlopeAndIntercept) {
    // For two samples a distance d apart, D is 2d^2 - d^2 = d^2: 3e-8 gives 9e-16, under the limit
    // of 1e-15, and 4e-8 gives 1.6e-15, above it. The three samples at 0, 100 and 200 give 3 *
    // 50000 - 300^2 = 60000.
    const FitCase cases[] = {
        {"no samples: no line", {}, 0.0, 0.0},
        {"one sample: D is 0", {{3.0, 0.7}}, 0.0, 0.0},
        {"one shared time coordinate: D is 0", {{2.0, 0.9}, {2.0, 0.5}, {2.0, 0.1}}, 0.0, 0.0},
        {"two samples", {{0.0, 0.5}, {10.0, 0.4}}, -0.01, 0.5},
        {"three samples, D 60000: last digits from the reciprocal",
         {{0.0, 0.9}, {100.0, 0.8}, {200.0, 0.7}},
         -0.001000000000000002,
         0.9000000000000002},
        {"3e-8 apart: D under the singular limit", {{0.0, 0.5}, {3e-8, 0.4}}, 0.0, 0.0},
        {"4e-8 apart: D just above it", {{0.0, 0.5}, {4e-8, 0.4}}, -2500000.0000000014, 0.49999999999999994},
        {"NaN time coordinate: D is NaN", {{0.0, 0.5}, {kNaN, 0.4}}, 0.0, 0.0},
        {"infinite time coordinate: D is NaN", {{0.0, 0.5}, {10.0, 0.4}, {kInf, 0.3}}, 0.0, 0.0},
        {"+inf level after an earlier time coordinate", {{0.0, 0.5}, {-10.0, 0.4}, {5.0, kInf}}, kInf, kInf},
    };
    for (const FitCase& c : cases) {
        const Line line = fit(c.samples);
        EXPECT_EQ(bitsOf(line.slope), bitsOf(c.slope)) << c.path;
        EXPECT_EQ(bitsOf(line.intercept), bitsOf(c.intercept)) << c.path;
    }
}

// With times 0 and 10 the sum of x is positive, so an infinite level leads to inf - inf, which is
// NaN. In the last row of the table above the times sum to -5, the signs agree and the result
// stays infinite.
TEST(LineFit, LevelsThatAreNotNumbersPropagate) {
    for (const Line& line : {fit({{0.0, 0.5}, {10.0, kNaN}}), fit({{0.0, 0.5}, {10.0, kInf}})}) {
        EXPECT_TRUE(std::isnan(line.slope));
        EXPECT_TRUE(std::isnan(line.intercept));
    }
}

TEST(LineFit, OriginMovesToTheOldestSampleHeld) {
    // Twelve samples evict the first two: the fit must be the one of the last
    // ten alone, and the same again when all ten are shifted to start at 0.
    std::vector<std::pair<double, double>> all, lastTen, shifted;
    for (int i = 0; i < 12; ++i) all.emplace_back(i + 1000.0, 0.9 - 0.013 * i);
    lastTen.assign(all.begin() + 2, all.end());
    // The times are whole numbers, so subtracting 1002 is exact and the shifted samples differ
    // from the last ten in their origin alone.
    for (const auto& [x, y] : lastTen) shifted.emplace_back(x - 1002.0, y);
    const Line evicted = fit(all);
    for (const Line& line : {fit(lastTen), fit(shifted)}) {
        EXPECT_EQ(bitsOf(evicted.slope), bitsOf(line.slope));
        EXPECT_EQ(bitsOf(evicted.intercept), bitsOf(line.intercept));
    }
    // Three zero lines would also agree with each other; a falling slope shows that a real line
    // was fitted.
    EXPECT_LT(evicted.slope, 0.0);
}

TEST(LeastSquares, SingularLimitIsExclusive) {
    // With xs = {0, 0, d}, D = 3d^2 - d^2; this d makes D exactly 1e-15.
    const double d = 2.2360679774997895e-08;
    const double ys[] = {0.5, 0.5, 0.4};
    const double onLimit[] = {0.0, 0.0, d};
    // The next double below d brings D just under the limit.
    const double belowLimit[] = {0.0, 0.0, std::nextafter(d, 0.0)};
    double slope = 0.0;
    double intercept = 0.0;
    SampleWindow::leastSquares(onLimit, ys, 3, slope, intercept);
    // Besides showing that D equal to the limit is accepted, the nonzero slope makes the zero
    // after the next call one that was stored by it.
    EXPECT_NE(slope, 0.0);
    SampleWindow::leastSquares(belowLimit, ys, 3, slope, intercept);
    EXPECT_EQ(bitsOf(slope), bitsOf(0.0));
    EXPECT_EQ(bitsOf(intercept), bitsOf(0.0));
}

TEST(LeastSquares, DegenerateArgumentsClearBothOutputs) {
    const double xs[] = {0.0, 10.0};
    const double ys[] = {0.5, 0.4};
    // The rows with an absent array have n = 2, so the count gives no reason to refuse them and
    // the pointer itself must be checked.
    struct {
        const char* path;
        const double* xs;
        const double* ys;
        int n;
    } cases[] = {
        {"n is 0", xs, ys, 0},
        {"n is negative", xs, ys, -3},
        {"xs absent", nullptr, ys, 2},
        {"ys absent", xs, nullptr, 2},
    };
    for (const auto& c : cases) {
        double slope = 7.0;
        double intercept = 7.0;
        SampleWindow::leastSquares(c.xs, c.ys, c.n, slope, intercept);
        EXPECT_EQ(bitsOf(slope), bitsOf(0.0)) << c.path;
        EXPECT_EQ(bitsOf(intercept), bitsOf(0.0)) << c.path;
    }
}

}  // namespace
