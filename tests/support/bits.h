// Doubles compared by their bits: a tolerance would hide the faults that
// change only the last digit.
#ifndef QUILLFEN_TEST_BITS_H
#define QUILLFEN_TEST_BITS_H

#include <cstdint>
#include <cstring>
#include <ostream>

struct Bits {
    std::uint64_t value;
    bool operator==(const Bits&) const = default;
};

inline Bits bitsOf(double d) {
    Bits b{};
    std::memcpy(&b.value, &d, sizeof d);
    return b;
}

inline std::ostream& operator<<(std::ostream& os, Bits b) {
    double d;
    std::memcpy(&d, &b.value, sizeof d);
    const auto flags = os.flags();
    os << "0x" << std::hex << b.value;
    os.flags(flags);
    return os << " (" << d << ")";
}

#endif
