# Every result of the library is a fixed double: the order of operations in
# the line fit and the interval decides its last bit. Three compiler habits
# would change those bits, so they are ruled out here and nowhere else:
#  - contraction of a*b+c into one fused multiply-add (GCC's default on
#    ARM64, clang's within an expression): -ffp-contract=off;
#  - x87 arithmetic on 32-bit x86, which keeps 80-bit intermediates:
#    -msse2 -mfpmath=sse;
#  - fast-math and friends, which reorder sums: refused outright.
# Visual C++ has no option that turns contraction off alone: /fp:precise
# contracts before Visual Studio 2022 (wherever /arch allows FMA), and
# /fp:contract turns it on. /fp:strict never contracts. clang-cl fuses under
# /fp:precise and /fp:strict alike; only clang's own -ffp-contract=off stops
# it. On 32-bit x86 both get /arch:SSE2: cl.exe's default, and what makes
# clang-cl compute in SSE2.
# Everything that computes or checks results links quillfen_exact_fp.

set(quillfen_checked_flags "${CMAKE_C_FLAGS}" "${CMAKE_CXX_FLAGS}")
foreach(config IN ITEMS ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
  string(TOUPPER "${config}" config)
  list(APPEND quillfen_checked_flags "${CMAKE_C_FLAGS_${config}}" "${CMAKE_CXX_FLAGS_${config}}")
endforeach()
foreach(flags IN LISTS quillfen_checked_flags)
  if(flags MATCHES "(-ffast-math|-Ofast|-march=native|-funsafe-math-optimizations|-fassociative-math|-freciprocal-math|-ffp-model=fast|/fp:fast|/fp:contract)")
    message(FATAL_ERROR "Compiler flags '${flags}' would change the library's results; "
                        "remove ${CMAKE_MATCH_1}.")
  endif()
endforeach()

add_library(quillfen_exact_fp INTERFACE)
if(MSVC AND CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
  target_compile_options(quillfen_exact_fp INTERFACE /fp:strict)
elseif(MSVC)
  target_compile_options(quillfen_exact_fp INTERFACE /fp:precise /clang:-ffp-contract=off)
else()
  target_compile_options(quillfen_exact_fp INTERFACE -ffp-contract=off -fno-fast-math)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86|AMD64|x86_64)$")
    target_compile_options(quillfen_exact_fp INTERFACE -msse2 -mfpmath=sse)
  endif()
endif()
if(MSVC AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(quillfen_exact_fp INTERFACE /arch:SSE2)
endif()

add_library(quillfen_warnings INTERFACE)
if(MSVC)
  target_compile_options(quillfen_warnings INTERFACE /W4)
else()
  target_compile_options(quillfen_warnings INTERFACE -Wall -Wextra -Wpedantic)
endif()
