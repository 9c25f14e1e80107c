// The environment guard of RISC-V; included by fp_environment.h, which
// says what it does and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_RISCV_H
#define QUILLFEN_FP_ENVIRONMENT_RISCV_H

namespace quillfen {

// fcsr: the rounding mode in frm (bits 5-7, 0 is round to nearest) and the
// sticky flags in fflags (bits 0-4). RISC-V has no trap enables and no
// flush-to-zero: the rounding mode is all there is to set.
inline constexpr unsigned long kFcsrRoundingMode = 0xE0;

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        asm volatile("frcsr %0" : "=r"(hostFcsr)::"memory");
        if ((hostFcsr & kFcsrRoundingMode) != 0) {
            asm volatile("fsrm zero" ::: "memory");
        }
    }

    ~DefaultFloatEnvironment() {
        unsigned long now;
        asm volatile("frcsr %0" : "=r"(now)::"memory");
        if (now != hostFcsr) {
            asm volatile("fscsr %0" ::"r"(hostFcsr) : "memory");
        }
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    unsigned long hostFcsr;
};

}  // namespace quillfen

#endif
