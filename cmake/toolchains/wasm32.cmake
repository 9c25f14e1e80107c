# WebAssembly (wasm32-wasi) with Debian's clang, wasi-libc, libc++ and
# compiler-rt (clang, lld, wasi-libc, libc++-<major>-dev-wasm32,
# libclang-rt-<major>-dev-wasm32, of clang's major version; each is checked
# for below). The library becomes quillfen.wasm, a module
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

# Without them CMake's compiler check fails on a file the linker cannot open
# (crt1.o); the packages are named here instead. The compiler-rt and libc++
# packages are those of clang's version.
find_program(QUILLFEN_WASM_CLANG clang DOC "clang, which compiles for wasm32-wasi")
if(NOT QUILLFEN_WASM_CLANG)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: clang not found (Debian package clang)")
endif()
execute_process(COMMAND ${QUILLFEN_WASM_CLANG} -print-resource-dir OUTPUT_VARIABLE quillfen_clang_resources
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${QUILLFEN_WASM_CLANG} -dumpversion OUTPUT_VARIABLE quillfen_clang_version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[0-9]+" quillfen_clang_major "${quillfen_clang_version}")
find_program(QUILLFEN_WASM_LD wasm-ld DOC "the WebAssembly linker")
set(quillfen_wasm_missing "")
foreach(need IN ITEMS "/usr/lib/wasm32-wasi/crt1.o:wasi-libc"
                      "/usr/lib/wasm32-wasi/libc++.a:libc++-${quillfen_clang_major}-dev-wasm32"
                      "/usr/lib/wasm32-wasi/libc++abi.a:libc++abi-${quillfen_clang_major}-dev-wasm32"
                      "${quillfen_clang_resources}/lib/wasi/libclang_rt.builtins-wasm32.a:libclang-rt-${quillfen_clang_major}-dev-wasm32"
                      "${QUILLFEN_WASM_LD}:lld")
  string(REGEX MATCH "^(.*):([^:]+)$" need "${need}")
  if(NOT EXISTS "${CMAKE_MATCH_1}")
    list(APPEND quillfen_wasm_missing ${CMAKE_MATCH_2})
  endif()
endforeach()
if(quillfen_wasm_missing)
  list(JOIN quillfen_wasm_missing " " quillfen_wasm_missing)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the wasm32 build needs Debian's ${quillfen_wasm_missing} "
                      "(apt-get install ${quillfen_wasm_missing}) for clang ${quillfen_clang_version}")
endif()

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
