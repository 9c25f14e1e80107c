// add() through the exported interface, as a host calls it, against the same
// job done with GSL.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "falling_series.h"
#include "library_loader.h"

#if defined(QUILLFEN_BENCH_HAVE_GSL)
#include "gsl_interval.h"
#endif

namespace quillfen::bench {

namespace {

// Long enough to cycle through a few drains, short enough to stay in cache.
constexpr std::size_t kSeriesLength = 40 * kSamplesPerDrain;

const std::vector<SeriesPoint>& series() {
    static const std::vector<SeriesPoint> points = fallingSeries(kSeriesLength);
    return points;
}

// Loaded once from its file, as a host loads it. When that fails the
// benchmark is skipped with the loader's reason, and null is returned.
LoadedLibrary* library(benchmark::State& state) {
    static LoadedLibrary loaded;
    static std::string error;
    static const bool ok = loaded.open(QUILLFEN_BENCH_LIBRARY, error);
    if (!ok) {
        state.SkipWithError((std::string(QUILLFEN_BENCH_LIBRARY) + ": " + error).c_str());
        return nullptr;
    }
    return &loaded;
}

void BM_Add(benchmark::State& state) {
    LoadedLibrary* lib = library(state);
    if (lib == nullptr) {
        return;
    }
    const std::vector<SeriesPoint>& points = series();
    std::size_t i = 0;
    double out = 0.0;
    lib->clear();
    for (auto _ : state) {
        const SeriesPoint& p = points[i];
        if (p.startsSeries) {
            lib->clear();
        }
        lib->add(p.x, p.y, &out);
        benchmark::DoNotOptimize(out);
        i = i + 1 == points.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_Add);

#if defined(QUILLFEN_BENCH_HAVE_GSL)

std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof d);
    return b;
}

// Proves the GSL case does the job add() does before it is timed. The two
// fits round differently (GSL centres the sums on running means; the
// library sums raw products), so equal bits are not to be had everywhere.
// What counts as the same job: where add() gives a ceiling or the floor,
// GSL's result has the same bits, and every other result differs by at
// most 1e-9 of add()'s. Returns an empty string when that holds.
std::string checkAgainstAdd(LoadedLibrary& lib, benchmark::State& state) {
    GslInterval gsl;
    lib.clear();
    std::size_t identical = 0;
    std::size_t fitted = 0;  // results the bounds left alone
    double worst = 0.0;
    const std::vector<SeriesPoint>& points = series();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SeriesPoint& p = points[i];
        if (p.startsSeries) {
            lib.clear();
            gsl.clear();
        }
        double expected = 0.0;
        lib.add(p.x, p.y, &expected);
        const double got = gsl.add(p.x, p.y);
        const bool bounded = expected == 60.0 || expected == 300.0 || expected == 600.0 ||
                             expected == 1800.0 || expected == 7200.0;
        fitted += bounded ? 0 : 1;
        if (bitsOf(got) == bitsOf(expected)) {
            ++identical;
            continue;
        }
        const double relative = std::fabs(got - expected) / expected;
        if (bounded || !(relative <= 1e-9)) {
            return "GSL case differs from add() at sample " + std::to_string(i) + ": " + std::to_string(got) +
                   " against " + std::to_string(expected);
        }
        worst = relative > worst ? relative : worst;
    }
    state.counters["checked"] = static_cast<double>(points.size());
    state.counters["identical"] = static_cast<double>(identical);
    state.counters["fitted"] = static_cast<double>(fitted);
    state.counters["worst_rel"] = worst;
    return "";
}

void BM_GslEquivalent(benchmark::State& state) {
    LoadedLibrary* lib = library(state);
    if (lib == nullptr) {
        return;
    }
    const std::string mismatch = checkAgainstAdd(*lib, state);
    if (!mismatch.empty()) {
        state.SkipWithError(mismatch.c_str());
        return;
    }
    const std::vector<SeriesPoint>& points = series();
    GslInterval gsl;
    std::size_t i = 0;
    for (auto _ : state) {
        const SeriesPoint& p = points[i];
        if (p.startsSeries) {
            gsl.clear();
        }
        double out = gsl.add(p.x, p.y);
        benchmark::DoNotOptimize(out);
        i = i + 1 == points.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_GslEquivalent);

#else

void BM_GslEquivalent(benchmark::State& state) {
    state.SkipWithError("skipped: GSL (Debian libgsl-dev) was not found when the benchmarks were configured");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_GslEquivalent);

#endif

}  // namespace

}  // namespace quillfen::bench
