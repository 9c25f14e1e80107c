// The environment guard of processors without a header of their own;
// included by fp_environment.h, which says what it does and why.
#ifndef QUILLFEN_FP_ENVIRONMENT_FALLBACK_H
#define QUILLFEN_FP_ENVIRONMENT_FALLBACK_H

#include <cfenv>

namespace quillfen {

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

}  // namespace quillfen

#endif
