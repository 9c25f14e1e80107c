# cmake -P build_with_pkg_config.cmake: builds consumer.c with nothing but
# the C compiler and `pkg-config --cflags --libs quillfen` against an
# installed prefix, then runs it with the prefix's library folder on the
# loader's search path, as a host built this way would be run. Variables:
#   PREFIX       the installed prefix; LIBDIR and BINDIR its library and
#                program folders, relative to it
#   OUTPUT       the program to build
#   VECTORS_DIR  the folder of add_vectors.h
#   C_COMPILER   the compiler of the Quillfen build; EMULATOR its emulator
#   SYSROOT      optional: a root that PREFIX lies in, such as one unpacked
#                from the Debian packages, whose quillfen.pc names the paths
#                of the installed system (/usr/...); pkg-config puts them
#                under SYSROOT, and no other folder is searched for it
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${what} failed (${status})\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(search "PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig")
if(SYSROOT)
  set(search "PKG_CONFIG_LIBDIR=${PREFIX}/${LIBDIR}/pkgconfig" "PKG_CONFIG_SYSROOT_DIR=${SYSROOT}")
endif()
run("pkg-config --cflags --libs quillfen"
    ${CMAKE_COMMAND} -E env ${search} pkg-config --cflags --libs quillfen)
message(STATUS "pkg-config --cflags --libs quillfen: ${out}")
separate_arguments(flags UNIX_COMMAND "${out}")

file(REMOVE "${OUTPUT}")
run("compiling ${OUTPUT}"
    ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror "-I${VECTORS_DIR}"
    "${CMAKE_CURRENT_LIST_DIR}/consumer.c" ${flags} -o "${OUTPUT}")

# No run path is linked in: the loader is told where the library is.
run("running ${OUTPUT}"
    ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${PREFIX}/${LIBDIR}" "WINEPATH=${PREFIX}/${BINDIR}"
    ${EMULATOR} "${OUTPUT}")
message("${out}")
