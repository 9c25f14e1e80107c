# Shared by the two Visual C++ toolchain files, which set
# QUILLFEN_MSVC_TRIPLE, QUILLFEN_MINGW_TRIPLET (for objdump) and
# CMAKE_SYSTEM_PROCESSOR before including this one.
#
# clang-cl takes the compiler's MSVC branches (it defines _MSC_VER, not
# __GNUC__) and reads cl.exe's options, so CMake sees MSVC true. There is no
# Windows SDK and no Visual C++ runtime here: the C and Windows headers are
# Wine's (Debian libwine-dev), the C++ standard headers the library includes
# and the C runtime's start-up are stand-ins under tests/windows/msvc_runtime.
set(CMAKE_SYSTEM_NAME Windows)

# clang-cl and the LLVM tools are looked for beside the LLVM that clang
# belongs to (Debian's /usr/lib/llvm-<major>/bin), found from clang itself.
find_program(QUILLFEN_CLANG clang DOC "clang, whose LLVM's clang-cl and tools build the Visual C++ presets")
if(NOT QUILLFEN_CLANG)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: clang not found (Debian package clang); "
                      "the Visual C++ presets need it")
endif()
execute_process(COMMAND ${QUILLFEN_CLANG} -print-resource-dir OUTPUT_VARIABLE quillfen_llvm_resources
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${QUILLFEN_CLANG} -dumpversion OUTPUT_VARIABLE quillfen_llvm_version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
cmake_path(SET quillfen_llvm_bin NORMALIZE "${quillfen_llvm_resources}/../../../bin")
string(REGEX MATCH "^[0-9]+" quillfen_llvm_major "${quillfen_llvm_version}")

# The checks of the PE file read GNU objdump's report of it; nothing of
# MinGW builds anything here.
foreach(tool IN ITEMS "CLANG_CL:clang-cl:clang-tools-${quillfen_llvm_major}" "LLD_LINK_TOOL:lld-link:lld"
                      "LLVM_RC:llvm-rc:llvm" "LLVM_LIB:llvm-lib:llvm" "LLVM_MT:llvm-mt:llvm"
                      "PE_OBJDUMP:${QUILLFEN_MINGW_TRIPLET}-objdump:binutils-mingw-w64")
  string(REPLACE ":" ";" tool "${tool}")
  list(GET tool 0 variable)
  list(GET tool 1 program)
  list(GET tool 2 package)
  find_program(QUILLFEN_${variable} NAMES ${program} ${program}-${quillfen_llvm_major} PATHS ${quillfen_llvm_bin})
  if(NOT QUILLFEN_${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${program} not found (Debian package ${package}); "
                        "the Visual C++ presets need it")
  endif()
endforeach()

set(CMAKE_C_COMPILER ${QUILLFEN_CLANG_CL})
set(CMAKE_CXX_COMPILER ${QUILLFEN_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${QUILLFEN_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QUILLFEN_MSVC_TRIPLE})
set(CMAKE_LINKER ${QUILLFEN_LLD_LINK_TOOL})
set(CMAKE_RC_COMPILER ${QUILLFEN_LLVM_RC})
set(CMAKE_AR ${QUILLFEN_LLVM_LIB})
set(CMAKE_MT ${QUILLFEN_LLVM_MT})
set(CMAKE_OBJDUMP ${QUILLFEN_PE_OBJDUMP})

# Wine's headers, as system headers (/imsvc): the compiler warns of nothing
# in them. The stand-ins come first.
set(quillfen_wine_include /usr/include/wine/wine)
if(NOT EXISTS ${quillfen_wine_include}/msvcrt/stdlib.h)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${quillfen_wine_include}/msvcrt/stdlib.h not found; "
                      "install Debian libwine-dev")
endif()
set(quillfen_msvc_includes
    "/imsvc ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/msvc_runtime/include"
    "/imsvc ${quillfen_wine_include}/msvcrt" "/imsvc ${quillfen_wine_include}/windows")
list(JOIN quillfen_msvc_includes " " quillfen_msvc_includes)
# Wine's headers declare the C runtime's functions dllimport whatever the
# runtime; with the static one (/MT) Microsoft's declare them plain.
set(CMAKE_C_FLAGS_INIT "${quillfen_msvc_includes} /D_CRTIMP=")
set(CMAKE_CXX_FLAGS_INIT "${quillfen_msvc_includes} /D_CRTIMP=")
# llvm-rc finds winver.h there too.
set(CMAKE_RC_FLAGS_INIT "-I ${quillfen_wine_include}/windows -I ${quillfen_wine_include}/msvcrt")

# No C runtime library to link a test program against: CMake's compiler
# checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
