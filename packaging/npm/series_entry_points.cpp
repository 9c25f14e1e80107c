// The npm module's entries for many series on one instance, beside the
// library's add() and clear(): each series its own window, by the replay
// program's SeriesWindows on the library's one window.
//
// An instance is used by one thread only (WebAssembly instances are not
// shared between workers), so nothing here locks; calls must not overlap.
#include <cstddef>
#include <cstdint>

#include "quillfen.h"
#include "series_windows.h"

namespace {

// The instance's series, numbered by the package; 0 is the window of its
// add() and clear(). Made on first use: a module with no entry point runs
// no constructors of globals.
quillfen::SeriesWindows* g_series = nullptr;

quillfen::SeriesWindows& instanceSeries() {
    if (g_series == nullptr) {
        g_series = new quillfen::SeriesWindows(add, clear);
    }
    return *g_series;
}

// The series whose samples the library's window holds in the intervals()
// run in progress, or kNone: before its first sample and between runs.
constexpr std::uint32_t kNone = 0xffffffffu;
std::uint32_t g_batchSeries = kNone;

}  // namespace

extern "C" {

// Adds the sample to that series and writes the interval to *out.
void series_add(std::uint32_t series, double x, double y, double* out) {
    *out = instanceSeries().add(series, x, y);
}

// Forgets one series' samples; the others keep theirs.
void series_clear(std::uint32_t series) {
    instanceSeries().clear(series);
}

// Writes to out[i] the interval of sample i, at x[i * stride] and
// y[i * stride], continuing the series of the calls since the last
// intervals_end(), so that a long run can be handed over in pieces. The
// samples come series after series (the package orders them so): codes[i]
// is the series of sample i, and where it differs from the sample's before,
// that series starts from empty. A null codes is one series. A stride of 2
// with y one double after x reads pairs, as the package lays out the
// samples it has ordered.
void intervals(const double* x, const double* y, std::size_t stride, const std::uint32_t* codes,
               std::size_t n, double* out) {
    if (g_batchSeries == kNone) {
        // The window holds what series_add() left there.
        instanceSeries().release();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t series = codes == nullptr ? 0 : codes[i];
        if (series != g_batchSeries) {
            clear();
            g_batchSeries = series;
        }
        add(x[i * stride], y[i * stride], &out[i]);
    }
}

// Ends the run of intervals(): leaves the window of add() and clear() empty.
// The instance's other series keep their samples.
void intervals_end() {
    g_batchSeries = kNone;
    instanceSeries().clear(0);
    instanceSeries().release();
}

}  // extern "C"
