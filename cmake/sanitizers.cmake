# The sanitize and fuzz presets build everything, the library included, with
# AddressSanitizer and UndefinedBehaviorSanitizer; a fuzz build adds
# libFuzzer's coverage counters, so that the fuzzer sees the library's
# branches (its targets link libFuzzer's main themselves, fuzz/CMakeLists.txt).
option(QUILLFEN_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLFEN_BUILD_FUZZ "Build the libFuzzer targets (needs clang and QUILLFEN_SANITIZE)" OFF)
if(QUILLFEN_SANITIZE)
  set(quillfen_sanitizers address,undefined)
  if(QUILLFEN_BUILD_FUZZ)
    set(quillfen_sanitizers fuzzer-no-link,${quillfen_sanitizers})
  endif()
  add_compile_options(-fsanitize=${quillfen_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
