// The IEEE default floating-point environment for the length of one call.
//
// Every result is fixed to the bit in round-to-nearest with subnormals kept,
// and no exception may leave the library. Hosts set their own environment:
// Pascal runtimes unmask the invalid, divide-by-zero and overflow traps,
// audio and game hosts flush subnormals to zero, any host may change the
// rounding mode. Each entry point therefore switches to the default on entry
// and, on the way out, puts back exactly what the host had, control and
// sticky flags alike, so the host sees no flag the library raised.
//
// <cfenv> would do it everywhere, but fegetenv/fesetenv save and restore the
// whole x87 state and cost more than add() itself on x86. Reading and writing
// the control registers directly costs a few nanoseconds, and a mode is
// switched only when the host's differs from the default. <cfenv> remains for
// processors without a branch of their own here.
//
// Compilers assume the default environment and may move arithmetic across
// these register accesses, whatever the asm says about memory. The entry
// points therefore do no arithmetic themselves: the work runs in a function
// that is never inlined (QUILLFEN_OUT_OF_LINE), between the switch and the
// restore. The instruction check in the tests looks at the entry points'
// machine code to prove it.
#ifndef QUILLFEN_FP_ENVIRONMENT_H
#define QUILLFEN_FP_ENVIRONMENT_H

#include <cstdint>

#if defined(__clang__)
#define QUILLFEN_OUT_OF_LINE __attribute__((noinline))
#elif defined(__GNUC__)
// noipa as well: GCC's interprocedural passes could otherwise fold part of
// the callee into its caller.
#define QUILLFEN_OUT_OF_LINE __attribute__((noinline, noipa))
#else
#define QUILLFEN_OUT_OF_LINE
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define QUILLFEN_FP_X86 1
#elif defined(__GNUC__) && defined(__aarch64__)
#define QUILLFEN_FP_ARM64 1
#elif defined(__GNUC__) && defined(__arm__) && defined(__ARM_FP) && !defined(__SOFTFP__)
#define QUILLFEN_FP_ARM32 1
#elif defined(__GNUC__) && defined(__riscv) && defined(__riscv_flen) && __riscv_flen >= 64
#define QUILLFEN_FP_RISCV 1
#elif defined(__GNUC__) && defined(__s390x__)
#define QUILLFEN_FP_IBMZ 1
#elif defined(__GNUC__) && defined(__powerpc64__) && !defined(_SOFT_FLOAT)
#include <bit>
#define QUILLFEN_FP_POWER 1
#elif defined(__wasm__)
#define QUILLFEN_FP_WASM 1
#else
#include <cfenv>
#endif

namespace quillfen {

#if defined(QUILLFEN_FP_X86)

// MXCSR: every exception masked, round to nearest, no flush-to-zero, no
// denormals-are-zero. The low six bits are the sticky flags, which do not
// change how anything computes.
inline constexpr std::uint32_t kDefaultMxcsr = 0x1F80;
inline constexpr std::uint32_t kMxcsrFlags = 0x3F;

#if defined(__i386__)
// 32-bit code computes in SSE2 as well, but every double a function returns
// passes through st(0) by the calling convention. Those loads and stores are
// exact in any precision or rounding mode; what they can do is raise the
// invalid flag (a signalling NaN) or the denormal flag, and trap when the
// host unmasked either. So the x87 exceptions are masked for the call, and
// the x87 flags the call raised are taken back.
inline constexpr std::uint16_t kX87ExceptionBits = 0x3F;
// The precision control does not touch loads and stores on the processor,
// but qemu-i386 rounds fld m64 to it: under a host's 24-bit precision every
// returned double would lose its low bits there. 53 bits (Windows' default)
// and 64 bits both hold a double; 24 bits is raised to 64 for the call.
inline constexpr std::uint16_t kX87PrecisionBits = 0x300;

inline constexpr bool x87NeedsSwitch(std::uint16_t control) {
    return (control & kX87ExceptionBits) != kX87ExceptionBits || (control & kX87PrecisionBits) == 0;
}

struct X87Environment {  // the layout fnstenv writes in 32-bit protected mode
    std::uint32_t control;
    std::uint32_t status;
    std::uint32_t rest[5];
};

// Rare: only reached when the call raised an x87 flag and the host had some
// of its own, which fnclex would lose too.
[[gnu::noinline]] inline void restoreX87Flags(std::uint16_t hostStatus) {
    X87Environment environment;
    asm volatile("fnstenv %0" : "=m"(environment)::"memory");
    environment.status =
        (environment.status & ~std::uint32_t{kX87ExceptionBits}) | (hostStatus & kX87ExceptionBits);
    asm volatile("fldenv %0" ::"m"(environment) : "memory");
}
#endif

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        asm volatile("stmxcsr %0" : "=m"(hostMxcsr)::"memory");
        if ((hostMxcsr & ~kMxcsrFlags) != kDefaultMxcsr) {
            const std::uint32_t standard = kDefaultMxcsr;
            asm volatile("ldmxcsr %0" ::"m"(standard) : "memory");
        }
#if defined(__i386__)
        asm volatile("fnstcw %0" : "=m"(hostX87Control)::"memory");
        asm volatile("fnstsw %0" : "=m"(hostX87Status)::"memory");
        if (x87NeedsSwitch(hostX87Control)) {
            const std::uint16_t masked = hostX87Control | kX87ExceptionBits | kX87PrecisionBits;
            asm volatile("fldcw %0" ::"m"(masked) : "memory");
        }
#endif
    }

    ~DefaultFloatEnvironment() {
#if defined(__i386__)
        std::uint16_t status;
        asm volatile("fnstsw %0" : "=m"(status)::"memory");
        if ((status & kX87ExceptionBits) != (hostX87Status & kX87ExceptionBits)) {
            if ((hostX87Status & kX87ExceptionBits) == 0) {
                asm volatile("fnclex" ::: "memory");
            } else {
                restoreX87Flags(hostX87Status);
            }
        }
        if (x87NeedsSwitch(hostX87Control)) {
            asm volatile("fldcw %0" ::"m"(hostX87Control) : "memory");
        }
#endif
        // Written back without a look first: nearly every add() raises the
        // inexact flag, so a check would find a difference anyway and cost
        // one more MXCSR access (about 4 ns here).
        asm volatile("ldmxcsr %0" ::"m"(hostMxcsr) : "memory");
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint32_t hostMxcsr;
#if defined(__i386__)
    std::uint16_t hostX87Control;
    std::uint16_t hostX87Status;
#endif
};

#elif defined(QUILLFEN_FP_ARM64)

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

#elif defined(QUILLFEN_FP_RISCV)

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

#elif defined(QUILLFEN_FP_IBMZ)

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

#elif defined(QUILLFEN_FP_POWER)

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

#elif defined(QUILLFEN_FP_WASM)

// WebAssembly has one floating-point environment: round to nearest, no
// traps, subnormals kept, and no flags a host could read. Nothing to switch.
class DefaultFloatEnvironment {
  public:
    // User-provided, so that the guard in each entry point is no unused variable.
    DefaultFloatEnvironment() {}

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;
};

#else

// Anything else: the standard calls. FE_DFL_ENV is the whole default control
// state, flush-to-zero modes included where the C library knows them (no
// other <cfenv> call reaches those), every trap masked, no flag raised;
// fesetenv puts the host's environment, flags included, back.
class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        std::fegetenv(&host);
        std::fesetenv(FE_DFL_ENV);
    }
    ~DefaultFloatEnvironment() { std::fesetenv(&host); }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::fenv_t host;
};

#endif

}  // namespace quillfen

#endif
