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
// the control registers directly costs a small part of that
// (docs/benchmarks.md), and a mode is switched only when the host's differs
// from the default. <cfenv> remains for
// processors without a header of their own here.
//
// Each processor family has its header (fp_environment_x86.h and so on),
// chosen below by what the compiler predefines; the x86 one serves GCC,
// clang and Visual C++ alike.
//
// Compilers assume the default environment and may move arithmetic across
// these register accesses, whatever the asm says about memory. The entry
// points therefore do no arithmetic themselves: the work runs in a function
// that is never inlined (QUILLFEN_OUT_OF_LINE), between the switch and the
// restore. The instruction check in the tests looks at the entry points'
// machine code to prove it.
#ifndef QUILLFEN_FP_ENVIRONMENT_H
#define QUILLFEN_FP_ENVIRONMENT_H

// First for Visual C++, which knows no GNU attribute; clang-cl honours it too.
#if defined(_MSC_VER)
#define QUILLFEN_OUT_OF_LINE __declspec(noinline)
#elif defined(__clang__)
#define QUILLFEN_OUT_OF_LINE __attribute__((noinline))
#elif defined(__GNUC__)
// noipa as well: GCC's interprocedural passes could otherwise fold part of
// the callee into its caller.
#define QUILLFEN_OUT_OF_LINE __attribute__((noinline, noipa))
#else
#define QUILLFEN_OUT_OF_LINE
#endif

// ARM64EC defines _M_X64 too, but runs ARM64 code.
#if ((defined(__x86_64__) || defined(_M_X64)) && !defined(_M_ARM64EC)) || \
    (defined(__i386__) && defined(__SSE2__)) || (defined(_M_IX86) && _M_IX86_FP >= 2)
#include "fp_environment_x86.h"
#elif defined(__GNUC__) && defined(__aarch64__)
#define QUILLFEN_FP_ARM64 1
#include "fp_environment_arm.h"
#elif defined(__GNUC__) && defined(__arm__) && defined(__ARM_FP) && !defined(__SOFTFP__)
#define QUILLFEN_FP_ARM32 1
#include "fp_environment_arm.h"
#elif defined(__GNUC__) && defined(__riscv) && defined(__riscv_flen) && __riscv_flen >= 64
#include "fp_environment_riscv.h"
#elif defined(__GNUC__) && defined(__s390x__)
#include "fp_environment_ibmz.h"
#elif defined(__GNUC__) && defined(__powerpc64__) && !defined(_SOFT_FLOAT)
#include "fp_environment_power.h"
#elif defined(__wasm__)
#include "fp_environment_wasm.h"
#else
// Every other processor: the standard calls.
#include "fp_environment_fallback.h"
#endif

#endif
