// The environment guard of POWER; included by fp_environment.h, which
// says what it does and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_POWER_H
#define QUILLFEN_FP_ENVIRONMENT_POWER_H

#include <bit>
#include <cstdint>

namespace quillfen {

// FPSCR, read and written through a floating-point register. Its low byte
// holds the modes: the five trap enables, non-IEEE mode (which may flush
// subnormals) and the rounding mode; all zero is the default. Above them
// the sticky flags, and FR, FI and FPRF, which only describe the last
// operation and need no write of their own.
inline constexpr std::uint64_t kFpscrModes = 0xFF;
inline constexpr std::uint64_t kFpscrLastResult = 0x0007F000;

inline std::uint64_t readFpscr() {
    double fpscr;
    asm volatile("mffs %0" : "=d"(fpscr)::"memory");
    return std::bit_cast<std::uint64_t>(fpscr);
}

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() : hostFpscr(readFpscr()) {
        if ((hostFpscr & kFpscrModes) != 0) {
            // Fields 6 and 7, the low byte.
            const double standard = std::bit_cast<double>(hostFpscr & ~kFpscrModes);
            asm volatile("mtfsf 0x03, %0" ::"d"(standard) : "memory");
        }
    }

    ~DefaultFloatEnvironment() {
        if ((readFpscr() ^ hostFpscr) & ~kFpscrLastResult) {
            const double host = std::bit_cast<double>(hostFpscr);
            asm volatile("mtfsf 0xff, %0" ::"d"(host) : "memory");
        }
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint64_t hostFpscr;
};

}  // namespace quillfen

#endif
