# cmake -P check_package.cmake: makes the Windows zips with CPack, unpacks
# them, reads the headers of every image (check_images.py), builds two hosts
# against the zip's contents alone, the MSVC-ABI host against
# lib/Quillfen.lib (build_msvc_host.cmake) and a MinGW host against
# lib/libQuillfen.dll.a, and runs them and the zip's replay program beside
# the zip's bin/Quillfen.dll.
# Variables:
#   CPACK, CONFIG      cpack and the build's CPackConfig.cmake
#   WORK               an empty folder for the packages and their unpacking
#   ZIP, DEBUG_ZIP     the file names CPack must write, nothing more
#   TOP                the one top folder of both
#   FILES, DEBUG_FILES what each must hold under TOP, nothing more
#   C_COMPILER         the MinGW C compiler; EMULATOR runs Windows programs
#   CLANG, LLD_LINK, DLLTOOL, MACHINE   as for build_msvc_host.cmake
#   PYTHON, OBJDUMP, SOURCE_DATE_EPOCH  for check_images.py
#   REPLAY, SERIES     the build tree's replay program and a series that the
#                      zip's program must replay alike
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
list(SORT written)
set(expected_zips ${ZIP} ${DEBUG_ZIP})
list(SORT expected_zips)
if(NOT written STREQUAL expected_zips)
  message(FATAL_ERROR "${here}: cpack wrote '${written}' in ${WORK}/packages, not '${expected_zips}'")
endif()

# Each zip on its own holds exactly its files under the one top folder.
foreach(kind IN ITEMS ZIP DEBUG_ZIP)
  if(kind STREQUAL "ZIP")
    set(expected ${FILES})
  else()
    set(expected ${DEBUG_FILES})
  endif()
  set(alone "${WORK}/alone/${${kind}}")
  file(ARCHIVE_EXTRACT INPUT "${WORK}/packages/${${kind}}" DESTINATION "${alone}")
  file(GLOB top RELATIVE "${alone}" "${alone}/*")
  if(NOT top STREQUAL TOP)
    message(FATAL_ERROR "${here}: ${${kind}} has '${top}' at its top, not the one folder ${TOP}")
  endif()
  file(GLOB_RECURSE held RELATIVE "${alone}/${TOP}" "${alone}/${TOP}/*")
  list(SORT held)
  list(SORT expected)
  if(NOT held STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${held})
    set(extra ${held})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "${here}: ${${kind}} is not what it should be:\n"
                        "  missing: ${missing}\n  not expected: ${extra}")
  endif()
endforeach()

# Both unpacked in one place, as README.txt tells a user to.
set(extracted "${WORK}/unpacked")
file(ARCHIVE_EXTRACT INPUT "${WORK}/packages/${ZIP}" DESTINATION "${extracted}")
file(ARCHIVE_EXTRACT INPUT "${WORK}/packages/${DEBUG_ZIP}" DESTINATION "${extracted}")
set(unpacked "${extracted}/${TOP}")
run("check_images.py on ${ZIP}" ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_images.py
    ${OBJDUMP} "${unpacked}" ${SOURCE_DATE_EPOCH})

# Stripping must leave the program as it was.
run("the build tree's quillfen-replay.exe" ${EMULATOR} "${REPLAY}" "${SERIES}")
set(expected_replay "${run_output}")
run("quillfen-replay.exe from ${ZIP}" ${EMULATOR} "${unpacked}/bin/quillfen-replay.exe" "${SERIES}")
if(NOT run_output STREQUAL expected_replay OR run_output STREQUAL "")
  message(FATAL_ERROR "${here}: quillfen-replay.exe from ${ZIP} replays ${SERIES} otherwise than the "
                      "build tree's program:\n${run_output}\nnot\n${expected_replay}")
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
