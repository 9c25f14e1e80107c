// The window of the last ten samples and the least-squares line through it.
#ifndef QUILLFEN_SAMPLE_WINDOW_H
#define QUILLFEN_SAMPLE_WINDOW_H

#include <cstdint>

namespace quillfen {

struct Sample {
    double x;
    double y;
};

inline constexpr std::int32_t kWindowCapacity = 10;

// Below this magnitude the normal-equation determinant counts as zero.
inline constexpr double kSingularLimit = 1e-15;

// A caller-owned copy of the window; release it with releaseSamples().
struct SampleCopy {
    Sample* samples;
    std::int32_t length;
};

void releaseSamples(SampleCopy& copy);

class SampleWindow {
  public:
    // constexpr so that the library's one window is constant-initialised and
    // therefore ready before any entry point can run.
    constexpr SampleWindow() { makeEmpty(); }
    ~SampleWindow() = default;

    void reset() { makeEmpty(); }
    void push(double x, double y);
    std::int32_t count() const { return filled; }
    double oldestX() const;

    // Samples held, oldest first, with x relative to the oldest sample's x.
    // Empty when the window is empty or storage cannot be obtained.
    SampleCopy relativeSamples() const;

    // Least-squares line over relativeSamples(); both outputs are 0.0 when no
    // line can be fitted or storage runs out.
    void fitLine(double& slope, double& intercept) const;

    // Reads no member state; a member only to keep the fit in one class.
    static void leastSquares(const double* xs, const double* ys, std::int32_t n, double& slope,
                             double& intercept);

  private:
    // Shared by construction and reset(): the slots are deliberately left as
    // they are, since nothing outside the oldest..newest run is read.
    constexpr void makeEmpty() {
        oldest = -1;
        newest = -1;
        filled = 0;
    }

    Sample slots[kWindowCapacity]{};
    std::int32_t oldest = -1;
    std::int32_t newest = -1;
    std::int32_t filled = 0;
};

}  // namespace quillfen

#endif
