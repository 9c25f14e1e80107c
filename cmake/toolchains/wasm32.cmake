# WebAssembly (wasm32-wasi) with Debian's clang, wasi-libc, libc++ and
# compiler-rt (clang, lld, wasi-libc, libc++-14-dev-wasm32,
# libclang-rt-14-dev-wasm32). The library becomes quillfen.wasm, a module
# with no imports; the tests are WASI programs that Node.js runs (node:wasi)
# as qemu runs the Linux targets' tests.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# cmake/Platform/WASI.cmake: CMake 3.25 knows no such system.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/..)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian's libc++ for wasm32 is built without exceptions; nothing here
# needs threads either.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUILLFEN_NODE node)
if(NOT QUILLFEN_NODE)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: node (Debian nodejs, 18 or later) is needed to run the WASI test programs")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLFEN_NODE} --no-warnings ${CMAKE_CURRENT_LIST_DIR}/run-wasi.mjs)
