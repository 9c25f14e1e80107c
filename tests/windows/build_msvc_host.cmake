# cmake -P build_msvc_host.cmake (or include() from another script): builds
# msvc_host.c as a Visual C++ user's program is built, for the MSVC ABI with
# clang and linked by lld-link with its default options against Quillfen.lib
# and a KERNEL32 import library made from kernel32.def; nothing from MinGW.
# Variables:
#   CLANG, LLD_LINK, DLLTOOL  the host tools
#   MACHINE                   x86 or x64
#   INCLUDE_DIR               where quillfen.h is
#   IMPORT_LIBRARY            the Quillfen.lib to link
#   OUTPUT                    the program to write
#   WORK                      a folder for the intermediate files
cmake_minimum_required(VERSION 3.25)

set(tests_dir ${CMAKE_CURRENT_LIST_DIR}/..)
if(MACHINE STREQUAL "x86")
  set(triple i686-pc-windows-msvc)
  set(dlltool_machine i386)
else()
  set(triple x86_64-pc-windows-msvc)
  set(dlltool_machine i386:x86-64)
endif()
set(work "${WORK}")
get_filename_component(name "${OUTPUT}" NAME_WE)
file(MAKE_DIRECTORY "${work}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${CMAKE_CURRENT_FUNCTION_LIST_FILE}: ${what} failed (${status}):\n  ${command}\n${out}")
  endif()
endfunction()

# 64-bit names carry no standard-call decoration.
file(READ ${CMAKE_CURRENT_LIST_DIR}/kernel32.def kernel32)
if(MACHINE STREQUAL "x64")
  string(REGEX REPLACE "@[0-9]+\n" "\n" kernel32 "${kernel32}")
endif()
file(WRITE "${work}/${name}-kernel32.def" "${kernel32}")
run("making the KERNEL32 import library"
    ${DLLTOOL} -m ${dlltool_machine} -k -d "${work}/${name}-kernel32.def" -l "${work}/${name}-kernel32.lib")

# No C library: the vector table's <math.h> and <string.h> come from no_crt/.
run("compiling msvc_host.c"
    ${CLANG} --target=${triple} -O2 -ffreestanding -Wall -Wextra -Werror
    -isystem ${CMAKE_CURRENT_LIST_DIR}/no_crt -I "${INCLUDE_DIR}" -I ${tests_dir}/vectors
    -c ${CMAKE_CURRENT_LIST_DIR}/msvc_host.c -o "${work}/${name}.obj")
run("linking ${OUTPUT}"
    ${LLD_LINK} /nologo /subsystem:console "/out:${OUTPUT}"
    "${work}/${name}.obj" "${IMPORT_LIBRARY}" "${work}/${name}-kernel32.lib")
