// The series the benchmarks feed: a level drained from about 0.95 to about
// 0.05 with sensor noise and jittered sampling times, refilled (a clear)
// every kSamplesPerDrain samples. Long runs of it evict constantly, and the
// level crosses every band of ceilings.
#ifndef QUILLFEN_BENCH_FALLING_SERIES_H
#define QUILLFEN_BENCH_FALLING_SERIES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillfen::bench {

struct SeriesPoint {
    double x;
    double y;
    bool startsSeries;  // a clear comes before this sample
};

inline constexpr std::size_t kSamplesPerDrain = 200;

// Deterministic, so that every run and every case sees the same numbers.
inline std::vector<SeriesPoint> fallingSeries(std::size_t count) {
    std::uint64_t state = 0x5eed5eed5eed5eedULL;
    auto uniform = [&state]() {  // splitmix64, mapped to [0, 1)
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    };
    std::vector<SeriesPoint> points;
    points.reserve(count);
    double x = 1.7e9;  // host time stamps in seconds are large numbers
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t step = i % kSamplesPerDrain;
        x += 30.0 + 5.0 * uniform();
        const double drained = 0.9 * static_cast<double>(step) / static_cast<double>(kSamplesPerDrain);
        const double noise = 0.006 * (uniform() - 0.5);
        points.push_back(SeriesPoint{x, 0.95 - drained + noise, step == 0});
    }
    return points;
}

}  // namespace quillfen::bench

#endif
