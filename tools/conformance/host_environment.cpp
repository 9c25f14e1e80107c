#include "host_environment.h"

#include <cstdio>

#if defined(__unix__)
#include <csetjmp>
#include <csignal>
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUILLFEN_HOST_X86 1
#elif defined(__GNUC__) && defined(__aarch64__)
#define QUILLFEN_HOST_ARM64 1
#elif defined(__GNUC__) && defined(__arm__) && defined(__ARM_FP) && !defined(__SOFTFP__)
#define QUILLFEN_HOST_ARM32 1
#else
#include <cfenv>
#endif

namespace quillfen::host {

namespace {

const std::vector<EnvironmentInfo> kEnvironments = {
    {"default", "the C default: round to nearest, every exception masked"},
    {"upward", "rounding toward +infinity"},
    {"downward", "rounding toward -infinity"},
    {"toward-zero", "rounding toward zero"},
    {"flush-to-zero", "subnormals flushed to zero (x86: FTZ and DAZ; ARM64: FZ)"},
    {"traps", "invalid, divide-by-zero and overflow traps unmasked"},
    {"delphi", "a Delphi program's control words: x87 0x1332, MXCSR 0x1900 (x86)"},
    {"x87-single", "x87 precision lowered to 24 bits, as Direct3D 9 leaves it (x86)"},
    {"flags-raised", "every sticky exception flag already raised by the host"},
    {"daz", "denormals-are-zero alone, MXCSR 0x1FC0: a mode, not a flag (x86)"},
    {"flush-to-zero-alone",
     "flush-to-zero without denormals-are-zero, MXCSR 0x9F80: subnormal results flushed (x86)"},
    {"x87-flag",
     "only the x87 precision flag raised by the host, which a flag the call raises must not clear (x86)"},
};

#if defined(QUILLFEN_HOST_ARM64) || defined(QUILLFEN_HOST_ARM32)
// ARM64's FPCR and FPSR and 32-bit ARM's FPSCR keep these bits in the same
// places: RMode, FZ and the trap enables IOE DZE OFE; the sticky flags IOC
// DZC OFC UFC IXC, and IDC.
constexpr std::uint32_t kRoundUp = 1u << 22;
constexpr std::uint32_t kRoundDown = 2u << 22;
constexpr std::uint32_t kFlushToZero = 1u << 24;
constexpr std::uint32_t kInvalidDivideOverflowTraps = 0x7u << 8;
constexpr std::uint32_t kArmFlags = 0x9F;
#endif

#if defined(QUILLFEN_HOST_X86)

// control: x87 control word << 32 | MXCSR without its flags.
// status: x87 exception flags << 32 | MXCSR flags.
constexpr std::uint32_t kMxcsrFlags = 0x3F;
constexpr std::uint32_t kX87Flags = 0x3F;

struct X87Environment {  // what fnstenv writes, in 32- and 64-bit mode alike
    std::uint32_t control;
    std::uint32_t status;
    std::uint32_t rest[5];
};

FloatRegisters readRegisters() {
    std::uint32_t mxcsr;
    std::uint16_t control;
    std::uint16_t status;
    asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
    asm volatile("fnstcw %0" : "=m"(control)::"memory");
    asm volatile("fnstsw %0" : "=m"(status)::"memory");
    return {std::uint64_t{control} << 32 | (mxcsr & ~kMxcsrFlags),
            std::uint64_t{status & kX87Flags} << 32 | (mxcsr & kMxcsrFlags)};
}

void writeRegisters(const FloatRegisters& r) {
    X87Environment x87;
    asm volatile("fnstenv %0" : "=m"(x87)::"memory");
    x87.control = (x87.control & 0xFFFF0000u) | static_cast<std::uint16_t>(r.control >> 32);
    x87.status = (x87.status & ~kX87Flags) | static_cast<std::uint32_t>((r.status >> 32) & kX87Flags);
    asm volatile("fldenv %0" ::"m"(x87) : "memory");
    const std::uint32_t mxcsr = static_cast<std::uint32_t>(r.control & ~std::uint64_t{kMxcsrFlags}) |
                                static_cast<std::uint32_t>(r.status & kMxcsrFlags);
    asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}

// Bit 6 of the x87 control word is reserved and reads back as 1: Delphi's
// 0x1332 is 0x1372 in the register.
FloatRegisters x86(std::uint32_t mxcsr, std::uint16_t x87Control, std::uint32_t flags = 0) {
    return {std::uint64_t{x87Control | 0x40u} << 32 | mxcsr, std::uint64_t{flags} << 32 | flags};
}

bool wantedRegisters(std::string_view name, FloatRegisters& wanted, std::string&) {
    if (name == "default")
        wanted = x86(0x1F80, 0x037F);
    else if (name == "upward")
        wanted = x86(0x5F80, 0x0B7F);
    else if (name == "downward")
        wanted = x86(0x3F80, 0x077F);
    else if (name == "toward-zero")
        wanted = x86(0x7F80, 0x0F7F);
    else if (name == "flush-to-zero")
        wanted = x86(0x9FC0, 0x037F);
    else if (name == "traps")
        wanted = x86(0x1900, 0x0372);
    else if (name == "delphi")
        wanted = x86(0x1900, 0x1332);
    else if (name == "x87-single")
        wanted = x86(0x1F80, 0x007F);
    else if (name == "flags-raised")
        wanted = x86(0x1F80, 0x037F, 0x3F);
    else if (name == "daz")
        wanted = x86(0x1FC0, 0x037F);
    else if (name == "flush-to-zero-alone")
        wanted = x86(0x9F80, 0x037F);
    else if (name == "x87-flag")  // precision; a subnormal or signalling NaN through st(0) raises another
        wanted = {x86(0x1F80, 0x037F).control, std::uint64_t{0x20} << 32};
    else
        return false;
    return true;
}

std::string describeRegisters(const FloatRegisters& r) {
    char text[128];
    std::snprintf(text, sizeof text, "MXCSR 0x%04x, x87 control 0x%04x, x87 flags 0x%02x",
                  static_cast<unsigned>((r.control & 0xFFFFFFFFu) | (r.status & kMxcsrFlags)),
                  static_cast<unsigned>(r.control >> 32), static_cast<unsigned>(r.status >> 32));
    return text;
}

#elif defined(QUILLFEN_HOST_ARM64)

// control: FPCR. status: FPSR.
constexpr const char* kProcessor = "ARM64";

FloatRegisters readRegisters() {
    FloatRegisters r;
    asm volatile("mrs %0, fpcr" : "=r"(r.control)::"memory");
    asm volatile("mrs %0, fpsr" : "=r"(r.status)::"memory");
    return r;
}

void writeRegisters(const FloatRegisters& r) {
    asm volatile("msr fpcr, %0" ::"r"(r.control) : "memory");
    asm volatile("msr fpsr, %0" ::"r"(r.status) : "memory");
}

std::string describeRegisters(const FloatRegisters& r) {
    char text[96];
    std::snprintf(text, sizeof text, "FPCR 0x%08llx, FPSR 0x%08llx",
                  static_cast<unsigned long long>(r.control), static_cast<unsigned long long>(r.status));
    return text;
}

#elif defined(QUILLFEN_HOST_ARM32)

// One register, FPSCR. control: its mode bits (AHP, DN, FZ, RMode, Stride,
// Len, the trap enables). status: the sticky flags. The condition flags and
// QC are left out: every floating-point comparison sets the former.
constexpr std::uint32_t kFpscrControl = 0x07F79F00;
constexpr const char* kProcessor = "32-bit ARM";

std::uint32_t readFpscr() {
    std::uint32_t fpscr;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr)::"memory");
    return fpscr;
}

FloatRegisters readRegisters() {
    const std::uint32_t fpscr = readFpscr();
    return {fpscr & kFpscrControl, fpscr & kArmFlags};
}

void writeRegisters(const FloatRegisters& r) {
    const std::uint32_t fpscr = (readFpscr() & ~(kFpscrControl | kArmFlags)) |
                                static_cast<std::uint32_t>(r.control & kFpscrControl) |
                                static_cast<std::uint32_t>(r.status & kArmFlags);
    asm volatile("vmsr fpscr, %0" ::"r"(fpscr) : "memory");
}

std::string describeRegisters(const FloatRegisters& r) {
    char text[64];
    std::snprintf(text, sizeof text, "FPSCR 0x%08x",
                  static_cast<unsigned>((r.control & kFpscrControl) | (r.status & kArmFlags)));
    return text;
}

#else

// glibc enables traps where the processor has enables at all. RISC-V has
// none; its feenableexcept only fails, and the linker warns of it.
#if defined(__GLIBC__) && !defined(__riscv)
#define QUILLFEN_HOST_TRAP_ENABLES 1
#endif

// control: the rounding mode, and the enabled traps << 32 where the C library
// can enable them. status: the raised flags.
FloatRegisters readRegisters() {
    FloatRegisters r;
    r.control = static_cast<std::uint32_t>(std::fegetround());
#if defined(QUILLFEN_HOST_TRAP_ENABLES)
    r.control |= std::uint64_t{static_cast<std::uint32_t>(fegetexcept())} << 32;
#endif
    r.status = static_cast<std::uint32_t>(std::fetestexcept(FE_ALL_EXCEPT));
    return r;
}

void writeRegisters(const FloatRegisters& r) {
    std::fesetround(static_cast<int>(r.control & 0xFFFFFFFFu));
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(QUILLFEN_HOST_TRAP_ENABLES)
    fedisableexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(static_cast<int>(r.status));
    feenableexcept(static_cast<int>(r.control >> 32));
#else
    std::feraiseexcept(static_cast<int>(r.status));
#endif
}

bool wantedRegisters(std::string_view name, FloatRegisters& wanted, std::string& reason) {
    if (name == "default") wanted = {FE_TONEAREST, 0};
#if defined(FE_UPWARD)
    else if (name == "upward")
        wanted = {FE_UPWARD, 0};
#endif
#if defined(FE_DOWNWARD)
    else if (name == "downward")
        wanted = {FE_DOWNWARD, 0};
#endif
#if defined(FE_TOWARDZERO)
    else if (name == "toward-zero")
        wanted = {FE_TOWARDZERO, 0};
#endif
#if defined(QUILLFEN_HOST_TRAP_ENABLES) && defined(FE_INVALID) && defined(FE_DIVBYZERO) && \
    defined(FE_OVERFLOW)
    else if (name == "traps")
        wanted = {FE_TONEAREST | std::uint64_t{FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW} << 32, 0};
#endif
    else if (name == "flags-raised")
        wanted = {FE_TONEAREST, FE_ALL_EXCEPT};
    else if (name == "flush-to-zero")
        reason = "no portable way to flush subnormals on this processor";
    else if (name == "delphi" || name == "x87-single" || name == "daz" || name == "flush-to-zero-alone" ||
             name == "x87-flag")
        reason = "x86 control words; this is no x86";
#if defined(__riscv)
    else if (name == "traps")
        reason = "RISC-V has no trap enables";
#endif
    else if (name == "upward" || name == "downward" || name == "toward-zero" || name == "traps")
        reason = "this C library has no such mode";
    else
        return false;
    return true;
}

std::string describeRegisters(const FloatRegisters& r) {
    char text[96];
    std::snprintf(text, sizeof text, "rounding %d, traps 0x%x, flags 0x%x",
                  static_cast<int>(r.control & 0xFFFFFFFFu), static_cast<unsigned>(r.control >> 32),
                  static_cast<unsigned>(r.status));
    return text;
}

#endif

#if defined(QUILLFEN_HOST_ARM64) || defined(QUILLFEN_HOST_ARM32)
bool wantedRegisters(std::string_view name, FloatRegisters& wanted, std::string& reason) {
    if (name == "default")
        wanted = {0, 0};
    else if (name == "upward")
        wanted = {kRoundUp, 0};
    else if (name == "downward")
        wanted = {kRoundDown, 0};
    else if (name == "toward-zero")
        wanted = {kRoundUp | kRoundDown, 0};
    else if (name == "flush-to-zero")
        wanted = {kFlushToZero, 0};
    else if (name == "traps")
        wanted = {kInvalidDivideOverflowTraps, 0};
    else if (name == "flags-raised")
        wanted = {0, kArmFlags};
    else if (name == "delphi" || name == "x87-single" || name == "daz" || name == "flush-to-zero-alone" ||
             name == "x87-flag")
        reason = std::string("x86 control words; this is ") + kProcessor;
    else
        return false;
    return true;
}
#endif

// qemu-user keeps the trap enables it is given (on x86 at least) but never
// delivers the trap, so a test there could not fail by trapping. An
// environment with traps counts only where a division by zero really traps.
bool unmasksTraps(std::string_view name) {
    return name == "traps" || name == "delphi";
}

#if defined(__unix__)
sigjmp_buf probeReturn;

void onProbeTrap(int) {
    siglongjmp(probeReturn, 1);
}

// Raises the sticky flags, and a jump out of the handler keeps the registers
// the handler began with (on x86 Linux the defaults): the caller sets its own
// again afterwards.
bool divisionByZeroTraps() {
    struct sigaction probe {};
    struct sigaction previous {};
    probe.sa_handler = onProbeTrap;
    sigemptyset(&probe.sa_mask);
    sigaction(SIGFPE, &probe, &previous);
    volatile bool trapped = false;
    if (sigsetjmp(probeReturn, 1) == 0) {
        volatile double zero = 0.0;
        volatile double quotient = 1.0 / zero;
        static_cast<void>(quotient);
    } else {
        trapped = true;
    }
    sigaction(SIGFPE, &previous, nullptr);
    return trapped;
}
#else
bool divisionByZeroTraps() {
    return true;  // Windows, and Wine, run the processor's own traps
}
#endif

}  // namespace

FloatRegisters readFloatRegisters() {
    return readRegisters();
}

std::string describe(const FloatRegisters& registers) {
    return describeRegisters(registers);
}

const std::vector<EnvironmentInfo>& environments() {
    return kEnvironments;
}

ScopedEnvironment::ScopedEnvironment(std::string_view name) : saved(readRegisters()) {
    FloatRegisters wanted;
    if (!wantedRegisters(name, wanted, reason)) {
        reason = "no environment named '" + std::string(name) + "'";
        return;
    }
    if (!reason.empty()) return;
    writeRegisters(wanted);
    const FloatRegisters actual = readRegisters();
    if (!(actual == wanted)) {
        // Trap enables are optional on ARM and ignored under qemu.
        writeRegisters(saved);
        reason = "the processor, or the emulator it runs under, does not keep it (asked for " +
                 describeRegisters(wanted) + ", reads back " + describeRegisters(actual) + ")";
    } else if (unmasksTraps(name)) {
        // The probe raises a flag, and a trap leaves the handler's registers.
        if (divisionByZeroTraps()) {
            writeRegisters(wanted);
        } else {
            writeRegisters(saved);
            reason = "the processor, or the emulator it runs under, keeps the trap enables (" +
                     describeRegisters(wanted) + ") but does not trap on a division by zero";
        }
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (reason.empty()) writeRegisters(saved);
}

}  // namespace quillfen::host
