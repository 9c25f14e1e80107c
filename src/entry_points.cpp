// The two functions a host calls, and the one window of the process.
#include "fp_environment.h"
#include "interval.h"
#include "quillfen.h"
#include "sample_window.h"

namespace {
// constinit: built before the loader hands out either entry point, with no
// initialisation code of its own and nothing to tear down.
constinit quillfen::SampleWindow g_sampleWindow;

// The work of each entry, out of line so that none of its arithmetic can be
// moved before the switch to the default environment or after the restore.
QUILLFEN_OUT_OF_LINE void recordSample(double x, double y, double* out) {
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

QUILLFEN_OUT_OF_LINE void forgetSamples() {
    g_sampleWindow.reset();
}
}  // namespace

extern "C" {

QUILLFEN_API void QUILLFEN_CALL add(double x, double y, double* out) {
    const quillfen::DefaultFloatEnvironment environment;
    recordSample(x, y, out);
}

// clear() computes nothing today; it is guarded all the same so that the
// promise holds for both entries without reading their bodies.
QUILLFEN_API void QUILLFEN_CALL clear(void) {
    const quillfen::DefaultFloatEnvironment environment;
    forgetSamples();
}

}  // extern "C"
