#include "sample_window.h"

#include "scratch.h"

namespace quillfen {

namespace {
constexpr std::int32_t nextSlot(std::int32_t index) {
    return (index + 1) % kWindowCapacity;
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
    std::int32_t slot = oldest;
    for (std::int32_t j = 0; j < filled; ++j) {
        samples[j] = Sample{slots[slot].x - x0, slots[slot].y};
        slot = nextSlot(slot);
    }
    copy.samples = samples;
    copy.length = filled;
    return copy;
}

}  // namespace quillfen
