# cmake -P check_package.cmake: makes the Windows zip with CPack, unpacks it
# and builds two hosts against its contents alone: the MSVC-ABI host against
# lib/Quillfen.lib (build_msvc_host.cmake) and a MinGW host against
# lib/libQuillfen.dll.a, each run beside the zip's bin/Quillfen.dll.
# Variables:
#   CPACK, CONFIG      cpack and the build's CPackConfig.cmake
#   WORK               an empty folder for the package and its unpacking
#   ZIP                the file name CPack must write
#   FILES              what the zip must hold, nothing more
#   C_COMPILER         the MinGW C compiler; EMULATOR runs Windows programs
#   CLANG, LLD_LINK, DLLTOOL, MACHINE   as for build_msvc_host.cmake
cmake_minimum_required(VERSION 3.25)

set(tests_dir ${CMAKE_CURRENT_LIST_DIR}/..)
set(here ${CMAKE_CURRENT_LIST_FILE})
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${here}: ${what} failed (${status}):\n  ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("cpack" ${CPACK} --config "${CONFIG}" -B "${WORK}/packages")
file(GLOB written RELATIVE "${WORK}/packages" "${WORK}/packages/*.zip")
if(NOT written STREQUAL ZIP)
  message(FATAL_ERROR "${here}: cpack wrote '${written}' in ${WORK}/packages, not ${ZIP}")
endif()

set(unpacked "${WORK}/unpacked")
file(ARCHIVE_EXTRACT INPUT "${WORK}/packages/${ZIP}" DESTINATION "${unpacked}")
file(GLOB_RECURSE held RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT held)
set(expected ${FILES})
list(SORT expected)
if(NOT held STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${held})
  set(extra ${held})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "${here}: ${ZIP} is not what a Windows host needs:\n"
                      "  missing: ${missing}\n  not expected: ${extra}")
endif()

# Both hosts go into the zip's bin/, beside Quillfen.dll, as a user's program
# would be shipped.
run("building the MSVC-ABI host against ${ZIP}"
    ${CMAKE_COMMAND} -DCLANG=${CLANG} -DLLD_LINK=${LLD_LINK} -DDLLTOOL=${DLLTOOL} -DMACHINE=${MACHINE}
    "-DINCLUDE_DIR=${unpacked}/include" "-DIMPORT_LIBRARY=${unpacked}/lib/Quillfen.lib"
    "-DOUTPUT=${unpacked}/bin/msvc_host.exe" "-DWORK=${WORK}/msvc_host"
    -P ${CMAKE_CURRENT_LIST_DIR}/build_msvc_host.cmake)
# -static: the MinGW runtime goes into the program, so Wine needs no DLL of it.
run("building the MinGW host against ${ZIP}"
    ${C_COMPILER} ${tests_dir}/cross/link_time_host.c "-I${unpacked}/include" -I${tests_dir}/vectors
    "-L${unpacked}/lib" -lQuillfen -static -o "${unpacked}/bin/mingw_host.exe")

foreach(host IN ITEMS msvc_host mingw_host)
  run("${host}.exe from ${ZIP}" ${EMULATOR} "${unpacked}/bin/${host}.exe")
  if(NOT run_output MATCHES "all checks passed")
    message(FATAL_ERROR "${here}: ${host}.exe from ${ZIP} exited 0 but printed:\n${run_output}")
  endif()
endforeach()
