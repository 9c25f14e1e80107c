#include "interval.h"

namespace quillfen {

double levelCeiling(double y) {
    if (!(y >= 0.15)) {
        return 300.0;
    }
    if (y < 0.2) {
        return 600.0;
    }
    if (y < 0.5) {
        return 1800.0;
    }
    return 7200.0;
}

double boundedInterval(double slope, double intercept, double oldestX, double x, double y) {
    double t = kNotFallingInterval;
    // A NaN slope takes the extrapolation branch and ends at the floor.
    if (!(slope >= 0.0)) {
        const double d = (kTargetLevel - intercept) / slope;
        t = (oldestX + d) - x;
    }
    const double ceiling = levelCeiling(y);
    if (t >= ceiling) {
        t = ceiling;
    }
    return t > kMinInterval ? t : kMinInterval;
}

}  // namespace quillfen
