// The environment guard of IBM Z; included by fp_environment.h, which
// says what it does and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_IBMZ_H
#define QUILLFEN_FP_ENVIRONMENT_IBMZ_H

#include <cstdint>

namespace quillfen {

// FPC, one register: the exception masks in the high byte, then the flags
// and the data-exception code, the binary rounding mode in the low three
// bits (0 is round to nearest). IBM Z has no flush-to-zero. The decimal
// rounding mode beside it does not touch doubles and is left alone.
inline constexpr std::uint32_t kFpcMasksAndBinaryRounding = 0xFF000007;

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        asm volatile("efpc %0" : "=d"(hostFpc)::"memory");
        if ((hostFpc & kFpcMasksAndBinaryRounding) != 0) {
            const std::uint32_t standard = hostFpc & ~kFpcMasksAndBinaryRounding;
            asm volatile("sfpc %0" ::"d"(standard) : "memory");
        }
    }

    ~DefaultFloatEnvironment() {
        std::uint32_t now;
        asm volatile("efpc %0" : "=d"(now)::"memory");
        if (now != hostFpc) {
            asm volatile("sfpc %0" ::"d"(hostFpc) : "memory");
        }
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint32_t hostFpc;
};

}  // namespace quillfen

#endif
