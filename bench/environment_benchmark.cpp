// What the floating-point environment switch costs each call: the guard on
// its own in a default and in a foreign host environment, add() in a host
// environment, and the <cfenv> round trip the guard avoids.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <string>

#include "falling_series.h"
#include "fp_environment.h"
#include "host_environment.h"
#include "library_loader.h"

namespace quillfen::bench {

namespace {

// Argument 0: the C default, nothing to switch. 1: unmasked traps, as a
// Pascal host runs, so both directions write a register.
const char* environmentName(benchmark::State& state) {
    return state.range(0) == 0 ? "default" : "traps";
}

void BM_EnvironmentGuard(benchmark::State& state) {
    const host::ScopedEnvironment environment(environmentName(state));
    state.SetLabel(environmentName(state));
    for (auto _ : state) {
        const DefaultFloatEnvironment guard;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EnvironmentGuard)->Arg(0)->Arg(1);

void BM_CfenvRoundTrip(benchmark::State& state) {
    const host::ScopedEnvironment environment(environmentName(state));
    state.SetLabel(environmentName(state));
    for (auto _ : state) {
        std::fenv_t saved;
        std::feholdexcept(&saved);
        std::fesetround(FE_TONEAREST);
        benchmark::ClobberMemory();
        std::fesetenv(&saved);
    }
}
BENCHMARK(BM_CfenvRoundTrip)->Arg(0)->Arg(1);

void BM_AddInHostEnvironment(benchmark::State& state) {
    static LoadedLibrary loaded;
    static std::string error;
    static const bool ok = loaded.open(QUILLFEN_BENCH_LIBRARY, error);
    if (!ok) {
        state.SkipWithError((std::string(QUILLFEN_BENCH_LIBRARY) + ": " + error).c_str());
        return;
    }
    static const std::vector<SeriesPoint> points = fallingSeries(40 * kSamplesPerDrain);
    const host::ScopedEnvironment environment(environmentName(state));
    state.SetLabel(environmentName(state));
    std::size_t i = 0;
    double out = 0.0;
    loaded.clear();
    for (auto _ : state) {
        const SeriesPoint& p = points[i];
        if (p.startsSeries) {
            loaded.clear();
        }
        loaded.add(p.x, p.y, &out);
        benchmark::DoNotOptimize(out);
        i = i + 1 == points.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_AddInHostEnvironment)->Arg(0)->Arg(1);

}  // namespace

}  // namespace quillfen::bench
