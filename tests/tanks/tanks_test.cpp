// The many-tanks helpers of examples/quillfen_tanks.h and .hpp, against the
// built library linked as a host links it: the shared table's series
// interleaved give each series exactly the bits it gives alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "interleaved_table.h"
#include "quillfen_tanks.hpp"

namespace {

// Samples left in the library's window beforehand belong to no tank.
void leaveASampleBehind() {
    clear();
    add(0.0, 0.9, nullptr);
}

TEST(Tanks, InterleavedTableGivesEachTankItsSeriesBits) {
    for (const std::uint32_t seed : {0u, 1u, 2u, 3u}) {
        leaveASampleBehind();
        quillfen::Tanks<> tanks(add, clear);
        for (const Row& row : interleaved(seed)) {
            const std::string key = kQuillfenSeries[row.series].path;
            const QuillfenStep& step = *row.step;
            if (step.op == QV_CLEAR) {
                tanks.clear(key);
                continue;
            }
            const double interval = tanks.add(key, step.x, step.y);
            if (step.op == QV_ADD) {
                EXPECT_EQ(bitsOf(interval), bitsOf(step.expected)) << key << ", order " << seed;
            }
        }
    }
}

TEST(Tanks, CTanksInterleavedTableGiveEachItsSeriesBits) {
    for (const std::uint32_t seed : {0u, 1u}) {
        leaveASampleBehind();
        quillfen_tanks window;
        quillfen_tanks_init(&window, add, clear);
        std::vector<quillfen_tank> tanks(kSeriesCount, quillfen_tank{});
        for (const Row& row : interleaved(seed)) {
            const QuillfenStep& step = *row.step;
            if (step.op == QV_CLEAR) {
                quillfen_tank_clear(&tanks[row.series]);
                continue;
            }
            const double interval = quillfen_tank_add(&window, &tanks[row.series], step.x, step.y);
            if (step.op == QV_ADD) {
                EXPECT_EQ(bitsOf(interval), bitsOf(step.expected)) << kQuillfenSeries[row.series].path;
            }
        }
    }
}

// A C tank is known by its samples, not its address: a copy goes its own
// way, and memory reused for a new tank holds no trace of the old one.
TEST(Tanks, CTankCopiedOrReusedKeepsItsOwnSeries) {
    quillfen_tanks window;
    quillfen_tanks_init(&window, add, clear);
    quillfen_tank tank{};
    quillfen_tank_add(&window, &tank, 0.0, 0.9);
    quillfen_tank copy = tank;
    EXPECT_EQ(bitsOf(quillfen_tank_add(&window, &tank, 100.0, 0.8)), bitsOf(699.9999999999977));
    // The copy holds only (0, 0.9); the library's window holds both.
    EXPECT_EQ(bitsOf(quillfen_tank_add(&window, &copy, 100.0, 0.8)), bitsOf(699.9999999999977));
    EXPECT_EQ(bitsOf(quillfen_tank_add(&window, &copy, 200.0, 0.7)), bitsOf(599.9999999999986));

    // The same memory, emptied as a new tank: a first sample again.
    quillfen_tank_clear(&copy);
    EXPECT_EQ(bitsOf(quillfen_tank_add(&window, &copy, 300.0, 0.3)), bitsOf(1800.0));
}

TEST(Tanks, ClearingOneTankLeavesTheOthers) {
    leaveASampleBehind();
    quillfen::Tanks<int> tanks(add, clear);
    tanks.add(1, 0.0, 0.9);
    tanks.add(2, 0.0, 0.3);
    tanks.add(1, 100.0, 0.8);
    tanks.clear(1);
    EXPECT_EQ(bitsOf(tanks.add(1, 200.0, 0.7)), bitsOf(7200.0));  // a first sample
    EXPECT_EQ(bitsOf(tanks.add(2, 10.0, 0.29)), bitsOf(190.00000000000068));
}

// Three tanks of forty samples each, interleaved one by one and in runs, so
// each tank's nine-sample ring wraps several times; each against its series
// alone.
TEST(Tanks, LongSeriesAgreeWithEachSeriesAlone) {
    constexpr int kSamples = 40;
    auto x = [](int tank, int i) { return 10.0 * i + tank; };
    auto y = [](int tank, int i) { return ((i * 37 + tank * 11) % 50) / 50.0 + 0.05; };
    quillfen::Tanks<int> tanks(add, clear);
    std::vector<std::vector<Bits>> got(3);
    for (int k = 0; got[0].size() < kSamples || got[1].size() < kSamples || got[2].size() < kSamples; ++k) {
        const int tank = (k % 7) % 3;
        const int i = static_cast<int>(got[tank].size());
        if (i < kSamples) {
            got[tank].push_back(bitsOf(tanks.add(tank, x(tank, i), y(tank, i))));
        }
    }
    for (int tank = 0; tank < 3; ++tank) {
        clear();
        for (int i = 0; i < kSamples; ++i) {
            double alone = 0.0;
            add(x(tank, i), y(tank, i), &alone);
            EXPECT_EQ(got[tank][i], bitsOf(alone)) << "tank " << tank << ", sample " << i;
        }
    }
}

// Two Tanks on the one window: neither may take the window to hold what it
// left there.
TEST(Tanks, TwoTanksObjectsShareTheWindowSafely) {
    quillfen::Tanks<> first(add, clear), second(add, clear);
    EXPECT_EQ(bitsOf(first.add("north", 0.0, 0.9)), bitsOf(7200.0));
    EXPECT_EQ(bitsOf(second.add("south", 0.0, 0.3)), bitsOf(1800.0));
    EXPECT_EQ(bitsOf(first.add("north", 100.0, 0.8)), bitsOf(699.9999999999977));
    EXPECT_EQ(bitsOf(second.add("south", 10.0, 0.29)), bitsOf(190.00000000000068));
}

}  // namespace
