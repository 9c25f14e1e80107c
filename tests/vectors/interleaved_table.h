// The shared table's series interleaved, for the tests of many series on the
// library's one window: each must still get exactly the bits it gets alone.
#ifndef QUILLFEN_INTERLEAVED_TABLE_H
#define QUILLFEN_INTERLEAVED_TABLE_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "add_vectors.h"

inline constexpr std::size_t kSeriesCount = sizeof kQuillfenSeries / sizeof kQuillfenSeries[0];

struct Row {
    std::size_t series;
    const QuillfenStep* step;
};

// Every step of the table once, each series' own steps in their order: one
// step of each open series in turn (seed 0, a change of series on every
// row), or runs of random length (seed > 0), which also leave a series'
// window in place between its samples.
inline std::vector<Row> interleaved(std::uint32_t seed) {
    std::vector<const QuillfenStep*> next(kSeriesCount);
    std::vector<std::size_t> open;
    for (std::size_t s = 0; s < kSeriesCount; ++s) {
        next[s] = kQuillfenSeries[s].steps;
        open.push_back(s);
    }
    std::mt19937 random(seed);
    std::vector<Row> rows;
    std::size_t cursor = 0;
    while (!open.empty()) {
        const std::size_t pick = seed == 0 ? cursor % open.size() : random() % open.size();
        const std::size_t s = open[pick];
        for (unsigned run = seed == 0 ? 1 : 1 + random() % 3; run > 0 && next[s]->op != QV_END; --run) {
            rows.push_back({s, next[s]++});
        }
        if (next[s]->op == QV_END) {
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        } else {
            ++cursor;
        }
    }
    return rows;
}

#endif
