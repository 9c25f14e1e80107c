// The environment guard of x86-64 and 32-bit x86 with SSE2, for GCC, clang
// and Visual C++ alike; included by fp_environment.h, which says what it
// does and why. One guard; only the register accesses differ by compiler.
// Visual C++ reads and writes MXCSR through the intrinsics of
// <xmmintrin.h> and the x87 words of 32-bit code with __asm (it has no
// intrinsic for them, and inline assembly on 32-bit x86 only, which is all
// they are needed for). GCC and clang use their inline assembly for both:
// with the intrinsics GCC stores the saved MXCSR afresh before writing it
// back, which BM_EnvironmentGuard shows (docs/benchmarks.md).
#ifndef QUILLFEN_FP_ENVIRONMENT_X86_H
#define QUILLFEN_FP_ENVIRONMENT_X86_H

#include <cstdint>

#if defined(_MSC_VER)
#include <xmmintrin.h>
// Without it Visual C++ may assume the default environment across the
// MXCSR accesses and move or fold floating-point work over them.
#pragma fenv_access(on)
#endif

#if defined(__i386__) || defined(_M_IX86)
#define QUILLFEN_FP_X87 1
#endif

namespace quillfen {

// MXCSR: every exception masked, round to nearest, no flush-to-zero, no
// denormals-are-zero. The low six bits are the sticky flags, which do not
// change how anything computes; DAZ, bit 6, is a mode.
inline constexpr std::uint32_t kDefaultMxcsr = 0x1F80;
inline constexpr std::uint32_t kMxcsrFlags = 0x3F;

#if defined(_MSC_VER)
inline void storeMxcsr(std::uint32_t& to) {
    to = _mm_getcsr();
}

inline void loadMxcsr(const std::uint32_t& from) {
    _mm_setcsr(from);
}
#else
inline void storeMxcsr(std::uint32_t& to) {
    asm volatile("stmxcsr %0" : "=m"(to)::"memory");
}

inline void loadMxcsr(const std::uint32_t& from) {
    asm volatile("ldmxcsr %0" ::"m"(from) : "memory");
}
#endif

#if defined(QUILLFEN_FP_X87)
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

#if defined(_MSC_VER)

// clang-format off: it reads __asm blocks as C++.
inline std::uint16_t readX87Control() {
    std::uint16_t control;
    __asm { fnstcw control }
    return control;
}

inline std::uint16_t readX87Status() {
    std::uint16_t status;
    __asm { fnstsw status }
    return status;
}

inline void writeX87Control(std::uint16_t control) {
    __asm { fldcw control }
}

inline void clearX87Flags() {
    __asm { fnclex }
}

inline void storeX87Environment(X87Environment* environment) {
    __asm {
        mov eax, environment
        fnstenv [eax]
    }
}

inline void loadX87Environment(const X87Environment* environment) {
    __asm {
        mov eax, environment
        fldenv [eax]
    }
}
// clang-format on

#else

inline std::uint16_t readX87Control() {
    std::uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control)::"memory");
    return control;
}

inline std::uint16_t readX87Status() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status)::"memory");
    return status;
}

inline void writeX87Control(std::uint16_t control) {
    asm volatile("fldcw %0" ::"m"(control) : "memory");
}

inline void clearX87Flags() {
    asm volatile("fnclex" ::: "memory");
}

inline void storeX87Environment(X87Environment* environment) {
    asm volatile("fnstenv %0" : "=m"(*environment)::"memory");
}

inline void loadX87Environment(const X87Environment* environment) {
    asm volatile("fldenv %0" ::"m"(*environment) : "memory");
}

#endif

// Rare: only reached when the call raised an x87 flag and the host had some
// of its own, which fnclex would lose too.
QUILLFEN_OUT_OF_LINE inline void restoreX87Flags(std::uint16_t hostStatus) {
    X87Environment environment;
    storeX87Environment(&environment);
    environment.status =
        (environment.status & ~std::uint32_t{kX87ExceptionBits}) | (hostStatus & kX87ExceptionBits);
    loadX87Environment(&environment);
}
#endif

class DefaultFloatEnvironment {
  public:
    DefaultFloatEnvironment() {
        storeMxcsr(hostMxcsr);
        if ((hostMxcsr & ~kMxcsrFlags) != kDefaultMxcsr) {
            // From the stack: the constant itself would cost 32-bit PIC code
            // a call for its address ahead of the switch.
            const std::uint32_t standard = kDefaultMxcsr;
            loadMxcsr(standard);
        }
#if defined(QUILLFEN_FP_X87)
        hostX87Control = readX87Control();
        hostX87Status = readX87Status();
        if (x87NeedsSwitch(hostX87Control)) {
            writeX87Control(hostX87Control | kX87ExceptionBits | kX87PrecisionBits);
        }
#endif
    }

    ~DefaultFloatEnvironment() {
#if defined(QUILLFEN_FP_X87)
        const std::uint16_t status = readX87Status();
        if ((status & kX87ExceptionBits) != (hostX87Status & kX87ExceptionBits)) {
            if ((hostX87Status & kX87ExceptionBits) == 0) {
                clearX87Flags();
            } else {
                restoreX87Flags(hostX87Status);
            }
        }
        if (x87NeedsSwitch(hostX87Control)) {
            writeX87Control(hostX87Control);
        }
#endif
        // Written back without a look first: nearly every add() raises the
        // inexact flag, so a check would find a difference anyway and cost
        // one more MXCSR access.
        loadMxcsr(hostMxcsr);
    }

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  private:
    std::uint32_t hostMxcsr;
#if defined(QUILLFEN_FP_X87)
    std::uint16_t hostX87Control;
    std::uint16_t hostX87Status;
#endif
};

}  // namespace quillfen

#endif
