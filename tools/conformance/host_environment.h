// Floating-point environments as real hosts set them, and the host-visible
// state read straight from the registers, for the tests and the conformance
// replay: the library must give the same bits in each of them, trap in none,
// and hand every register back as it found it.
#ifndef QUILLFEN_HOST_ENVIRONMENT_H
#define QUILLFEN_HOST_ENVIRONMENT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::host {

// What a host can observe of its floating-point environment. x86: MXCSR and
// the x87 control word (control), their sticky flags (status). ARM64: FPCR
// and FPSR. Elsewhere: the rounding mode and enabled traps, and the raised
// flags, as <cfenv> reports them.
struct FloatRegisters {
    std::uint64_t control = 0;
    std::uint64_t status = 0;
    bool operator==(const FloatRegisters&) const = default;
};

FloatRegisters readFloatRegisters();
std::string describe(const FloatRegisters& registers);

struct EnvironmentInfo {
    const char* name;
    const char* description;
};

// Every environment a host can ask for, on every target; "default" first.
const std::vector<EnvironmentInfo>& environments();

// Sets the named environment for as long as it lives and puts the registers
// found on construction back afterwards. Where this target cannot set it
// (no such environment, or hardware that ignores trap enables, as qemu
// does), nothing is changed and unavailable() says why.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(std::string_view name);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    const std::string& unavailable() const { return reason; }

  private:
    FloatRegisters saved;
    std::string reason;
};

}  // namespace quillfen::host

#endif
