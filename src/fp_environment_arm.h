// The environment guards of ARM64 and 32-bit ARM; included by
// fp_environment.h, which says what they do and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_ARM_H
#define QUILLFEN_FP_ENVIRONMENT_ARM_H

#include <cstdint>

namespace quillfen {

#if defined(QUILLFEN_FP_ARM64)

// FPCR 0: round to nearest, no flush-to-zero, no default-NaN mode, no trap
// enabled. FPSR holds only the sticky flags.
class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        asm volatile("mrs %0, fpcr" : "=r"(hostFpcr)::"memory");
        asm volatile("mrs %0, fpsr" : "=r"(hostFpsr)::"memory");
        if (hostFpcr != 0) {
            asm volatile("msr fpcr, %0" ::"r"(std::uint64_t{0}) : "memory");
        }
    }

    ~DefaultFloatEnvironment() {
        std::uint64_t now;
        asm volatile("mrs %0, fpsr" : "=r"(now)::"memory");
        if (now != hostFpsr) {
            asm volatile("msr fpsr, %0" ::"r"(hostFpsr) : "memory");
        }
        if (hostFpcr != 0) {
            asm volatile("msr fpcr, %0" ::"r"(hostFpcr) : "memory");
        }
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint64_t hostFpcr;
    std::uint64_t hostFpsr;
};

#elif defined(QUILLFEN_FP_ARM32)

// FPSCR, one register for modes and flags. Its mode bits all zero are the
// default: round to nearest, no flush-to-zero, no default-NaN mode, no trap
// enabled, scalar operations (Len and Stride, of the old short vectors).
inline constexpr std::uint32_t kFpscrModes = 0x07F79F00;
inline constexpr std::uint32_t kFpscrConditionFlags = 0xF0000000;

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        asm volatile("vmrs %0, fpscr" : "=r"(hostFpscr)::"memory");
        if ((hostFpscr & kFpscrModes) != 0) {
            const std::uint32_t standard = hostFpscr & ~kFpscrModes;
            asm volatile("vmsr fpscr, %0" ::"r"(standard) : "memory");
        }
    }

    // Every comparison sets FPSCR's condition flags, which are no caller's
    // to keep: only a change in the rest calls for a write.
    ~DefaultFloatEnvironment() {
        std::uint32_t now;
        asm volatile("vmrs %0, fpscr" : "=r"(now)::"memory");
        if ((now ^ hostFpscr) & ~kFpscrConditionFlags) {
            asm volatile("vmsr fpscr, %0" ::"r"(hostFpscr) : "memory");
        }
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint32_t hostFpscr;
};

#endif

}  // namespace quillfen

#endif
