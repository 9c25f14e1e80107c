// The many-tanks helpers of examples/quillfen_tanks.h and .hpp, against the
// built library linked as a host links it: the shared orders of series
// interleaved give each series exactly the bits it gives alone (the C
// helper's run of them is tanks_c_host.c).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bits.h"
#include "long_series.h"
#include "orders.h"
#include "quillfen_tanks.hpp"

namespace {

// Samples left in the library's window beforehand belong to no tank.
void leaveASampleBehind() {
    clear();
    add(0.0, 0.9, nullptr);
}

// Every order of build/<preset>/vectors/interleaved.txt, the table's series
// and the long series interleaved, each order on a new Tanks.
TEST(Tanks, InterleavedOrdersGiveEachTankItsSeriesBits) {
    const char* path = QUILLFEN_INTERLEAVED_TEXT;
    std::FILE* in = std::fopen(path, "r");
    ASSERT_NE(in, nullptr) << path << ": cannot be read";
    std::optional<quillfen::Tanks<>> tanks;
    QuillfenOrderLine row{};
    int got = 0, adds = 0;
    while ((got = quillfen_orders_next(in, path, &row)) == 1) {
        const std::string key = std::to_string(row.key);
        switch (row.op) {
            case QO_ORDER:
                tanks.emplace(add, clear);
                break;
            case QO_STRAY:
                add(row.x, row.y, nullptr);
                break;
            case QO_CLEAR:
                tanks->clear(key);
                break;
            default:
                const double interval = tanks->add(key, row.x, row.y);
                if (row.op == QO_ADD) {
                    ++adds;
                    EXPECT_EQ(bitsOf(interval), Bits{row.expected})
                        << path << ":" << row.line << ": order " << row.name << ", key " << key;
                }
        }
    }
    std::fclose(in);
    EXPECT_EQ(got, 0);
    EXPECT_GT(adds, 0);
}

// The long series' results in the shared table are the library's own, each
// series fed alone.
TEST(Tanks, LongSeriesTableHoldsTheLibrarysResults) {
    for (int s = 0; s < QUILLFEN_LONG_SERIES; ++s) {
        clear();
        for (int i = 0; i < QUILLFEN_LONG_SAMPLES; ++i) {
            const QuillfenLongSample& sample = kQuillfenLongSeries[s][i];
            double alone = 0.0;
            add(sample.x, sample.y, &alone);
            EXPECT_EQ(bitsOf(alone), bitsOf(sample.expected)) << "series " << s << ", sample " << i;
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

// What the C helper records of the window is the whole tank: an empty tank
// is not a tank holding (0, 0); a sample the library held before the first
// call belongs to no tank; a cleared tank whose ring had wrapped keeps no
// trace of its old samples. Each case's last result differs under a record
// of x and y alone, a record taken as empty at start, or a clear of the
// count alone.
TEST(Tanks, CTanksRecordTheWholeTank) {
    struct Case {
        const char* what;
        bool stray;  // (0, 0.9) in the library's window before quillfen_tanks_init
        void (*before)(quillfen_tanks*, quillfen_tank*, quillfen_tank*);
        double x, y, expected;  // the last sample, added to tank a
    };
    const Case cases[] = {
        {"after (0, 0) in b, a's second sample", false,
         [](quillfen_tanks* w, quillfen_tank* a, quillfen_tank* b) {
             quillfen_tank_add(w, b, 0.0, 0.0);
             EXPECT_EQ(bitsOf(quillfen_tank_add(w, a, 100.0, 0.9)), bitsOf(7200.0));
         },
         200.0, 0.8, 699.9999999999977},
        {"a stray sample in the window before the first call", true,
         [](quillfen_tanks*, quillfen_tank*, quillfen_tank*) {}, 100.0, 0.8, 7200.0},
        {"a cleared after its ring wrapped, then another tank", false,
         [](quillfen_tanks* w, quillfen_tank* a, quillfen_tank* b) {
             for (int i = 0; i < 10; ++i) {
                 quillfen_tank_add(w, a, 10.0 * i, 0.5 - 0.01 * i);
             }
             quillfen_tank_clear(a);
             EXPECT_EQ(bitsOf(quillfen_tank_add(w, a, 1000.0, 0.9)), bitsOf(7200.0));
             quillfen_tank_add(w, b, 0.0, 0.5);
         },
         1100.0, 0.8, 699.9999999999977},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        if (c.stray) {
            add(0.0, 0.9, nullptr);
        }
        quillfen_tanks window;
        quillfen_tanks_init(&window, add, clear);
        quillfen_tank a{}, b{};
        c.before(&window, &a, &b);
        EXPECT_EQ(bitsOf(quillfen_tank_add(&window, &a, c.x, c.y)), bitsOf(c.expected));
    }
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
