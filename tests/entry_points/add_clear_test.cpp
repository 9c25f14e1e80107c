// add() and clear() through the built library, loaded at run time by file
// name as a host loads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "add_vectors.h"
#include "bits.h"
#include "library_loader.h"

namespace {

// One loaded library serves the whole suite, and its sample window outlives each call, so SetUp()
// clears it before each test; otherwise samples from one test would shift the fitted line in the
// next.
class Library : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        library = new quillfen::LoadedLibrary;
        std::string error;
        if (!library->open(QUILLFEN_TEST_LIBRARY, error)) {
            loadError = error;
        }
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    void SetUp() override {
        // A failed load is only recorded by the suite setup and reported here; the fatal assertion
        // keeps the test body from calling entries that were not loaded.
        ASSERT_TRUE(loadError.empty()) << QUILLFEN_TEST_LIBRARY << ": " << loadError;
        library->clear();
    }

    static double add(double x, double y) {
        // If the call writes nothing, NaN remains and fails both the bit comparisons and the range
        // checks.
        double result = std::numeric_limits<double>::quiet_NaN();
        library->add(x, y, &result);
        return result;
    }

    static inline quillfen::LoadedLibrary* library = nullptr;
    static inline std::string loadError;
};

TEST_F(Library, ReproducesEverySeriesBitForBit) {
    for (const QuillfenSeries& series : kQuillfenSeries) {
        library->clear();
        int call = 0;
        for (const QuillfenStep* step = series.steps; step->op != QV_END; ++step, ++call) {
            switch (step->op) {
                case QV_ADD:
                    EXPECT_EQ(bitsOf(add(step->x, step->y)), bitsOf(step->expected))
                        << series.path << ", call " << call << ": add(" << step->x << ", " << step->y << ")";
                    break;
                case QV_ADD_NULL:
                    library->add(step->x, step->y, nullptr);
                    break;
                case QV_CLEAR:
                    library->clear();
                    break;
            }
        }
    }
}

TEST_F(Library, ResultIsWrittenOnEveryCallAndStaysInItsBounds) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> level(-0.2, 1.2);
    double x = 0.0;
    for (int i = 0; i < 5000; ++i) {
        // Steps of zero or below make times repeat or run backwards, so the bounds are also tried
        // on unordered input.
        x += std::uniform_int_distribution<int>(-3, 40)(random);
        const double y = level(random);
        const double result = add(x, y);
        const double ceiling = !(y >= 0.15) ? 300.0 : y < 0.2 ? 600.0 : y < 0.5 ? 1800.0 : 7200.0;
        ASSERT_GE(result, 60.0) << i;
        ASSERT_LE(result, ceiling) << i;
    }
}

// The window holds only the last ten samples: replaying them after clear()
// must end on the same bits, whatever came before.
TEST_F(Library, OnlyTheLastTenSamplesMatter) {
    std::mt19937_64 random(7);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 0.0, 1e-9};
    for (int trial = 0; trial < 200; ++trial) {
        // A series shorter than ten would otherwise still see samples of the previous trial, which
        // the replay below does not feed.
        library->clear();
        std::vector<std::pair<double, double>> series;
        const int length = std::uniform_int_distribution<int>(1, 30)(random);
        double x = 0.0;
        for (int i = 0; i < length; ++i) {
            x += std::uniform_int_distribution<int>(-5, 20)(random);
            double y = std::uniform_real_distribution<double>(0.0, 1.0)(random);
            if (random() % 8 == 0) y = specials[random() % 5];
            // A special time replaces only this sample's x; the running x stays finite, so later
            // samples are ordinary again.
            series.emplace_back(random() % 16 == 0 ? specials[random() % 3] : x, y);
        }
        double last = 0.0;
        for (const auto& [sx, sy] : series) last = add(sx, sy);
        library->clear();
        double replayed = 0.0;
        // The comparison comes first because the sizes are unsigned: 30 samples start at index 20,
        // while 7 start at 0 instead of wrapping round.
        for (std::size_t i = series.size() > 10 ? series.size() - 10 : 0; i < series.size(); ++i) {
            replayed = add(series[i].first, series[i].second);
        }
        ASSERT_EQ(bitsOf(last), bitsOf(replayed)) << "trial " << trial;
    }
}

TEST_F(Library, NullResultPointerRecordsTheSampleAndWritesNothing) {
    library->add(0.0, 0.9, nullptr);
    library->add(100.0, 0.8, nullptr);
    // The line falls 0.001 per unit from 0.9 and meets 0.1 at 800, 600 after this sample. Had
    // neither earlier sample been held, the lone one would give 7200.
    EXPECT_EQ(bitsOf(add(200.0, 0.7)), bitsOf(599.9999999999986)) << "both earlier samples are held";
}

TEST_F(Library, ClearBetweenSeriesForgetsEverything) {
    add(0.0, 0.9);
    add(100.0, 0.8);
    library->clear();
    EXPECT_EQ(bitsOf(add(200.0, 0.3)), bitsOf(1800.0));
    // From 0.3 at 200 the new line reaches 0.1 at 2200, 1900 ahead, which the ceiling for 0.29
    // cuts to 1800. With the two old samples still held, the crossing would be about 53 ahead and
    // the result the floor, 60.
    EXPECT_EQ(bitsOf(add(300.0, 0.29)), bitsOf(1800.0)) << "line through the two new samples only";
}

}  // namespace
