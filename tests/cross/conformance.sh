#!/usr/bin/env bash
# The generated series through the library of every target, compared byte for
# byte: native x86-64 Linux (held to the Python model as well), 32- and 64-bit
# Windows under Wine, built by MinGW and by the rules of Visual C++ (clang-cl),
# under qemu ARM64, 32-bit x86, 32-bit ARM, POWER (little-endian), IBM Z
# (big-endian) and RISC-V Linux, and WebAssembly under Node.js. Each target's CTest writes
# build/<preset>/conformance/series.txt; run after the twelve presets are
# built (the Visual C++ ones after the MinGW ones, whose program they run).
set -euo pipefail
cd "$(dirname "$0")/../.."

presets=(default windows-x86 windows-x64 windows-msvc-x86 windows-msvc-x64 linux-aarch64 linux-i686 linux-armhf linux-ppc64le linux-s390x linux-riscv64 wasm32)
for preset in "${presets[@]}"; do
    if [ ! -f "build/$preset/CTestTestfile.cmake" ]; then
        echo "$0: build/$preset is not built; run cmake --workflow --preset $preset first" >&2
        exit 1
    fi
    rm -f "build/$preset/conformance/series.txt"
done

ctest --preset default -R '^conformance_series' --output-on-failure
for preset in "${presets[@]:1}"; do
    ctest --preset "$preset" -R '^conformance_series$' --output-on-failure
done

reference=build/default/conformance/series.txt
status=0
for preset in "${presets[@]:1}"; do
    output="build/$preset/conformance/series.txt"
    if cmp "$reference" "$output"; then
        echo "$preset: identical to native ($(wc -l <"$output") calls)"
    else
        echo "$0: $output differs from $reference; first differing calls:" >&2
        diff "$reference" "$output" | head -n 10 >&2 || true
        status=1
    fi
done
exit $status
