#include "sample_window.h"

#include "scratch.h"

namespace quillfen {

namespace {
// A compare rather than % : the hot loops then carry no division chain.
constexpr std::int32_t nextSlot(std::int32_t index) {
    return index + 1 == kWindowCapacity ? 0 : index + 1;
}
}  // namespace

void releaseSamples(SampleCopy& copy) {
    releaseScratch(copy.samples);
    copy.samples = nullptr;
    copy.length = 0;
}

void SampleWindow::push(double x, double y) {
    if (filled == 0) {
        newest = 0;
        oldest = 0;
    } else {
        if (filled == kWindowCapacity) {
            oldest = nextSlot(oldest);
        }
        newest = nextSlot(newest);
    }
    slots[newest] = Sample{x, y};
    if (filled != kWindowCapacity) {
        ++filled;
    }
}

double SampleWindow::oldestX() const {
    if (filled <= 0) {
        return 0.0;
    }
    return slots[oldest].x;
}

SampleCopy SampleWindow::relativeSamples() const {
    SampleCopy copy{nullptr, 0};
    if (filled <= 0) {
        return copy;
    }
    auto* samples = static_cast<Sample*>(allocateScratch(sizeof(Sample) * static_cast<std::size_t>(filled)));
    if (samples == nullptr) {
        return copy;
    }
    const double x0 = slots[oldest].x;
    // The run oldest..newest, modulo the capacity, as at most two straight
    // stretches of slots: from oldest to the end, then from slot 0 on.
    const std::int32_t first = filled < kWindowCapacity - oldest ? filled : kWindowCapacity - oldest;
    for (std::int32_t j = 0; j < first; ++j) {
        samples[j] = Sample{slots[oldest + j].x - x0, slots[oldest + j].y};
    }
    for (std::int32_t j = first; j < filled; ++j) {
        samples[j] = Sample{slots[j - first].x - x0, slots[j - first].y};
    }
    copy.samples = samples;
    copy.length = filled;
    return copy;
}

}  // namespace quillfen
