// The two functions a host calls, and the one window of the process.
#include "interval.h"
#include "quillfen.h"
#include "sample_window.h"

namespace {
// constinit: built before the loader hands out either entry point, with no
// initialisation code of its own and nothing to tear down.
constinit quillfen::SampleWindow g_sampleWindow;
}  // namespace

extern "C" {

QUILLFEN_API void QUILLFEN_CALL add(double x, double y, double* out) {
    g_sampleWindow.push(x, y);
    // The sample is kept either way; with nowhere to write, the fit is moot.
    if (out == nullptr) {
        return;
    }
    double slope = 0.0;
    double intercept = 0.0;
    g_sampleWindow.fitLine(slope, intercept);
    *out = quillfen::boundedInterval(slope, intercept, g_sampleWindow.oldestX(), x, y);
}

QUILLFEN_API void QUILLFEN_CALL clear(void) {
    g_sampleWindow.reset();
}

}  // extern "C"
