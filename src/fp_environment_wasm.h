// The environment guard of WebAssembly; included by fp_environment.h, which
// says what it does and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_WASM_H
#define QUILLFEN_FP_ENVIRONMENT_WASM_H

namespace quillfen {

// WebAssembly has one floating-point environment: round to nearest, no
// traps, subnormals kept, and no flags a host could read. Nothing to switch.
class DefaultFloatEnvironment {
  public:
    // User-provided, so that the guard in each entry point is no unused variable.
    DefaultFloatEnvironment() {}

    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;
};

}  // namespace quillfen

#endif
