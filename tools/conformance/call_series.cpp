#include "call_series.h"

#include <cstring>
#include <iterator>

namespace quillfen::conformance {

namespace {

double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// By bit pattern, so that no target's library picks another NaN.
const double kNaN = fromBits(0x7ff8000000000000);
const double kNegativeNaN = fromBits(0xfff8000000000000);
const double kSignallingNaN = fromBits(0x7ff4000000000000);
const double kInfinity = fromBits(0x7ff0000000000000);
const double kSmallestSubnormal = fromBits(1);

// A signalling NaN or a subnormal held as the oldest time coordinate passes
// through st(0) on 32-bit x86 and raises an x87 flag there.
const double kAwkwardX[] = {kNaN, kSignallingNaN, kInfinity, -kInfinity,         0.0,
                            -0.0, 1e300,          -1e300,    kSmallestSubnormal, 1e153};

// Band edges and their neighbours one unit in the last place below.
const double kAwkwardY[] = {kNaN,
                            kNegativeNaN,
                            kSignallingNaN,
                            kInfinity,
                            -kInfinity,
                            0.1,
                            0.15,
                            fromBits(0x3fc3333333333332),  // just below 0.15
                            0.2,
                            fromBits(0x3fc9999999999999),  // just below 0.2
                            0.5,
                            fromBits(0x3fdfffffffffffff),  // just below 0.5
                            0.0,
                            -0.0,
                            1e300,
                            kSmallestSubnormal,
                            -1.0};

template <typename T, std::size_t N>
double pick(SplitMix64& random, const T (&table)[N]) {
    return table[random.below(static_cast<std::uint32_t>(N))];
}

}  // namespace

std::uint64_t SplitMix64::next() {
    state += 0x9e3779b97f4a7c15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

double SplitMix64::unit() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

std::uint32_t SplitMix64::below(std::uint32_t n) {
    return static_cast<std::uint32_t>(next() % n);
}

std::vector<Call> generateSeries(std::uint64_t seed, std::size_t count) {
    SplitMix64 random(seed);
    std::vector<Call> calls;
    calls.reserve(count);
    double x = 1000.0;
    double level = 0.9;
    while (calls.size() < count) {
        if (random.below(1000) < 3) {
            calls.push_back({Call::Kind::Clear, 0.0, 0.0});
            level = 0.05 + 0.95 * random.unit();
            // Now and then a series starts with falling subnormal levels,
            // whose line flush-to-zero or denormals-are-zero would make flat.
            if (random.below(3) == 0 && calls.size() + 2 < count) {
                calls.push_back({Call::Kind::Add, x, 3e-310});
                calls.push_back({Call::Kind::Add, x + 10.0, 2e-310});
            }
            continue;
        }
        const double steps[] = {0.0,  0.0,  -1.0,  -25.5, 1.0,  7.0,
                                30.0, 60.0, 100.0, 1e-9,  3e-8, -100.0 + 600.0 * random.unit()};
        x = x + pick(random, steps);
        // Mostly falling, now and then rising; refilled once nearly empty.
        level = level - (-0.004 + 0.024 * random.unit());
        if (level < 0.02) {
            level = 0.1 + 0.9 * random.unit();
        }
        const double sx = random.below(100) == 0 ? pick(random, kAwkwardX) : x;
        const double sy = random.below(50) == 0 ? pick(random, kAwkwardY) : level;
        const auto kind = random.below(100) == 0 ? Call::Kind::AddWithoutResult : Call::Kind::Add;
        calls.push_back({kind, sx, sy});
    }
    return calls;
}

}  // namespace quillfen::conformance
