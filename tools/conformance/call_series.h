// The generated series of add() and clear() calls that every target's
// library replays. Integer-driven and free of library distributions, so each
// target generates the very same doubles.
#ifndef QUILLFEN_CALL_SERIES_H
#define QUILLFEN_CALL_SERIES_H

#include <cstdint>
#include <vector>

namespace quillfen::conformance {

struct Call {
    enum class Kind { Add, AddWithoutResult, Clear };
    Kind kind;
    double x;
    double y;
};

// splitmix64: small, well mixed, and defined by integer arithmetic alone.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state(seed) {}
    std::uint64_t next();
    // A uniform double in [0, 1) from the top 53 bits, exactly.
    double unit();
    // An integer in [0, n).
    std::uint32_t below(std::uint32_t n);

  private:
    std::uint64_t state;
};

// count calls: falling levels that cross every band and refill, with
// not-a-number and infinite values, subnormal levels, band edges, repeated
// and backward time coordinates, runs long enough to evict, clear() and null
// result pointers.
std::vector<Call> generateSeries(std::uint64_t seed, std::size_t count);

}  // namespace quillfen::conformance

#endif
