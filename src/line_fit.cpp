// Ordinary least squares of y on x. The order of every operation below is
// part of the result: each sum and product is rounded to double on its own,
// and the outputs are multiplied by 1/D rather than divided by D.
#include <cmath>

#include "sample_window.h"
#include "scratch.h"

namespace quillfen {

void SampleWindow::fitLine(double& slope, double& intercept) const {
    slope = 0.0;
    intercept = 0.0;
    SampleCopy copy = relativeSamples();
    if (copy.length == 0) {
        return;
    }
    const auto bytes = sizeof(double) * static_cast<std::size_t>(copy.length);
    auto* xs = static_cast<double*>(allocateScratch(bytes));
    auto* ys = xs != nullptr ? static_cast<double*>(allocateScratch(bytes)) : nullptr;
    if (xs != nullptr && ys != nullptr) {
        for (std::int32_t i = 0; i < copy.length; ++i) {
            xs[i] = copy.samples[i].x;
            ys[i] = copy.samples[i].y;
        }
        leastSquares(xs, ys, copy.length, slope, intercept);
    }
    releaseScratch(ys);
    releaseScratch(xs);
    releaseSamples(copy);
}

void SampleWindow::leastSquares(const double* xs, const double* ys, std::int32_t n, double& slope,
                                double& intercept) {
    slope = 0.0;
    intercept = 0.0;
    if (xs == nullptr || ys == nullptr) {
        return;
    }
    double sxy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        sxy = sxy + xs[i] * ys[i];
        sx = sx + xs[i];
        sy = sy + ys[i];
        sxx = sxx + xs[i] * xs[i];
    }
    const double count = static_cast<double>(n);
    const double d = count * sxx - sx * sx;
    // Written so that a NaN determinant also takes the early exit.
    if (!(std::fabs(d - 0.0) >= kSingularLimit)) {
        return;
    }
    const double r = 1.0 / d;
    slope = r * (count * sxy - sx * sy);
    intercept = r * (sxx * sy - sx * sxy);
}

}  // namespace quillfen
