#include "gsl_interval.h"

#include <gsl/gsl_fit.h>

namespace quillfen::bench {

namespace {

// The bands written out as a C programmer would, beside the GSL fit: the
// whole job, not the library's own pieces.
double ceilingOf(double y) {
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

}  // namespace

double GslInterval::add(double x, double y) {
    if (filled_ == 0) {
        next_ = 0;
    }
    xs_[next_] = x;
    ys_[next_] = y;
    next_ = (next_ + 1) % kCapacity;
    if (filled_ < kCapacity) {
        ++filled_;
    }

    const int oldest = (next_ - filled_ + kCapacity) % kCapacity;
    const double x0 = xs_[oldest];
    double rx[kCapacity];
    double ry[kCapacity];
    for (int j = 0, slot = oldest; j < filled_; ++j, slot = (slot + 1) % kCapacity) {
        rx[j] = xs_[slot] - x0;
        ry[j] = ys_[slot];
    }

    double t = 7200.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double cov00 = 0.0;
    double cov01 = 0.0;
    double cov11 = 0.0;
    double sumsq = 0.0;
    if (filled_ >= 2) {
        gsl_fit_linear(rx, 1, ry, 1, static_cast<std::size_t>(filled_), &c0, &c1, &cov00, &cov01, &cov11,
                       &sumsq);
        // All times equal make c1 0/0, which is not below zero: no line, as in
        // the library. The two part ways only on input the benchmark never
        // feeds: times less than about 3e-8 apart, and levels that are NaN.
        if (c1 < 0.0) {
            t = (x0 + (0.1 - c0) / c1) - x;
        }
    }
    const double ceiling = ceilingOf(y);
    if (t >= ceiling) {
        t = ceiling;
    }
    return t > 60.0 ? t : 60.0;
}

}  // namespace quillfen::bench
