// Many series through one library window: each must get exactly the bits it
// gets alone, whatever the other series' samples between its own.
#include "series_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "bits.h"
#include "interleaved_table.h"
#include "quillfen.h"

namespace {

using quillfen::SeriesWindows;

TEST(SeriesWindows, InterleavedTableGivesEachSeriesItsOwnBits) {
    for (const std::uint32_t seed : {0u, 1u, 2u, 3u}) {
        // Samples left in the library's window beforehand belong to no series.
        clear();
        add(0.0, 0.9, nullptr);
        SeriesWindows windows(add, clear);
        for (const Row& row : interleaved(seed)) {
            const QuillfenStep& step = *row.step;
            switch (step.op) {
                case QV_ADD:
                    EXPECT_EQ(bitsOf(windows.add(row.series, step.x, step.y)), bitsOf(step.expected))
                        << kQuillfenSeries[row.series].path << ", seed " << seed;
                    break;
                case QV_ADD_NULL:
                    windows.add(row.series, step.x, step.y);
                    break;
                case QV_CLEAR:
                    windows.clear(row.series);
                    break;
            }
        }
    }
}

// Long series, whose windows are full and evicting when the series changes,
// against each series fed alone to the library.
TEST(SeriesWindows, LongSeriesAgreeWithEachSeriesAlone) {
    constexpr std::size_t kSeries = 5;
    constexpr int kRows = 2000;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.0, 30.0);
    std::uniform_real_distribution<double> fall(-0.02, 0.005);
    struct Sample {
        double x, y;
        bool clearsFirst;
    };
    std::vector<std::vector<Sample>> samples(kSeries);
    std::vector<double> x(kSeries, 0.0), y(kSeries, 0.95);
    std::vector<std::size_t> order;
    for (int i = 0; i < kRows; ++i) {
        // Runs of one series as well as single rows.
        const std::size_t s = random() % 4 == 0 && !order.empty() ? order.back() : random() % kSeries;
        x[s] += step(random);
        y[s] += fall(random);
        const bool clearsFirst = random() % 50 == 0;
        if (clearsFirst || y[s] < 0.0) {
            y[s] = 0.9;
        }
        samples[s].push_back({x[s], y[s], clearsFirst});
        order.push_back(s);
    }

    std::vector<std::vector<double>> alone(kSeries);
    for (std::size_t s = 0; s < kSeries; ++s) {
        clear();
        for (const Sample& sample : samples[s]) {
            if (sample.clearsFirst) {
                clear();
            }
            double interval = 0.0;
            add(sample.x, sample.y, &interval);
            alone[s].push_back(interval);
        }
    }

    SeriesWindows windows(add, clear);
    std::vector<std::size_t> seen(kSeries, 0);
    for (const std::size_t s : order) {
        const std::size_t i = seen[s]++;
        const Sample& sample = samples[s][i];
        if (sample.clearsFirst) {
            windows.clear(s);
        }
        ASSERT_EQ(bitsOf(windows.add(s, sample.x, sample.y)), bitsOf(alone[s][i]))
            << "series " << s << ", its sample " << i;
    }
    EXPECT_EQ(windows.size(), kSeries);
}

TEST(SeriesWindows, ClearAllForgetsEverySeriesAndTheLibraryWindow) {
    SeriesWindows windows(add, clear);
    windows.add(0, 0.0, 0.9);
    windows.add(1, 0.0, 0.5);
    windows.add(0, 100.0, 0.8);
    windows.clearAll();
    EXPECT_EQ(windows.size(), 0u);
    double interval = 0.0;
    add(300.0, 0.6, &interval);  // the library's window is empty: no line
    EXPECT_EQ(bitsOf(interval), bitsOf(7200.0));
    // A first sample again: the ceiling of its band, not a line through the
    // sample above, which would fall fast enough for the floor's range.
    EXPECT_EQ(bitsOf(windows.add(0, 400.0, 0.3)), bitsOf(1800.0));
}

TEST(SeriesWindows, ReleaseEmptiesTheLibraryWindowAndKeepsEverySeries) {
    SeriesWindows windows(add, clear);
    windows.add(0, 0.0, 0.9);
    windows.add(0, 100.0, 0.8);
    windows.release();
    double interval = 0.0;
    add(150.0, 0.6, &interval);  // no line through one sample
    EXPECT_EQ(bitsOf(interval), bitsOf(7200.0));
    // Series 0 goes on from its own two samples, not from the one above.
    EXPECT_EQ(bitsOf(windows.add(0, 200.0, 0.7)), bitsOf(599.9999999999986));
}

TEST(SeriesWindows, ClearingTheCurrentSeriesEmptiesTheLibraryWindow) {
    SeriesWindows windows(add, clear);
    windows.add(0, 0.0, 0.9);
    windows.add(0, 100.0, 0.8);
    windows.clear(0);
    EXPECT_EQ(bitsOf(windows.add(0, 200.0, 0.7)), bitsOf(7200.0));
    const double second = windows.add(0, 300.0, 0.6);

    double alone = 0.0;
    clear();
    add(200.0, 0.7, nullptr);
    add(300.0, 0.6, &alone);
    EXPECT_EQ(bitsOf(second), bitsOf(alone));
}

// Refills detected by a rise: each case a series' levels, and the samples
// after which the rule clears it (y - previous > delta, previous the last
// level since the last clear, NaN comparing false).
TEST(SeriesWindows, ClearOnRiseClearsExactlyWhereTheLevelRisesByMoreThanDelta) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        double delta;
        std::vector<double> levels;
        std::vector<bool> clearsBefore;
    };
    const Case cases[] = {
        {"a rise above delta", 0.2, {0.9, 0.8, 0.7, 0.95, 0.9}, {false, false, false, true, false}},
        {"a rise of exactly delta in doubles", 0.25, {0.5, 0.75, 0.7}, {false, false, false}},
        {"a rise just above delta", 0.25, {0.5, 0.7500000000000001, 0.7}, {false, true, false}},
        // 1 + 2^-60 exactly, 1 in doubles: with 80-bit intermediates (x87)
        // it would be a rise above 1.
        {"a rise above delta only before rounding to double",
         1.0,
         {-0x1p-60, 1.0, 0.9, 0.8},
         {false, false, false, false}},
        {"falls and small rises", 0.1, {0.9, 0.85, 0.9, 0.8, 0.85}, {false, false, false, false, false}},
        {"NaN level, then a rise from it", 0.1, {0.5, nan, 0.9, 0.95}, {false, false, false, false}},
        {"a rise after NaN compares with NaN", 0.1, {0.2, nan, 0.9}, {false, false, false}},
        {"the last level of a full, wrapped window",
         0.3,
         {0.9, 0.88, 0.86, 0.84, 0.82, 0.8, 0.78, 0.76, 0.74, 0.72, 0.7, 0.5, 0.85},
         {false, false, false, false, false, false, false, false, false, false, false, false, true}},
        {"zero delta clears on any rise", 0.0, {0.5, 0.5, 0.6}, {false, false, true}},
        {"an infinite delta never clears",
         std::numeric_limits<double>::infinity(),
         {0.1, 0.9},
         {false, false}},
    };
    for (const Case& c : cases) {
        // The same levels in two series interleaved with a third that always
        // rises: its clears must not touch them.
        std::vector<double> alone;
        clear();
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            if (c.clearsBefore[i]) {
                clear();
            }
            double interval = 0.0;
            add(100.0 * static_cast<double>(i), c.levels[i], &interval);
            alone.push_back(interval);
        }
        SeriesWindows windows(add, clear);
        windows.setClearOnRise(c.delta);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            const double x = 100.0 * static_cast<double>(i);
            windows.add(2, x, i % 2 == 0 ? 0.1 : 0.9);
            EXPECT_EQ(bitsOf(windows.add(0, x, c.levels[i])), bitsOf(alone[i])) << c.what << ", sample " << i;
            EXPECT_EQ(bitsOf(windows.add(1, x, c.levels[i])), bitsOf(alone[i])) << c.what << ", sample " << i;
        }
    }
}

// After clear() there is nothing to compare: a high level starts the series.
TEST(SeriesWindows, ClearOnRiseComparesNothingAfterAClear) {
    SeriesWindows windows(add, clear);
    windows.setClearOnRise(0.1);
    windows.add(0, 0.0, 0.2);
    windows.add(0, 100.0, 0.19);
    windows.clear(0);
    windows.add(0, 200.0, 0.9);
    // Had the 0.9 cleared again, this would be a first sample's 7200.
    EXPECT_EQ(bitsOf(windows.add(0, 300.0, 0.8)), bitsOf(699.9999999999977));
}

}  // namespace
