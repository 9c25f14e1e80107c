# cmake -P build_with_cmake.cmake: configures the consumer project in this
# folder (or SOURCE_DIR) against an installed prefix with
# find_package(Quillfen), builds it and runs it. Variables:
#   PREFIX       the installed prefix
#   SOURCE_DIR, PROGRAM  optional: another project and the program it builds
#                (tanks_host/, tanks_host), instead of consumer
#   BINARY_DIR   where to build the consumer (emptied first)
#   VECTORS_DIR  the folder of add_vectors.h
#   CONFIG       build configuration
#   GENERATOR, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER, TOOLCHAIN_FILE, SYSTEM_NAME,
#   SYSTEM_PROCESSOR, EMULATOR: those of the Quillfen build, so that a
#   cross build makes and runs a consumer for the same target.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${what} failed (${status})")
  endif()
endfunction()

if(NOT SOURCE_DIR)
  set(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
  set(PROGRAM consumer)
endif()

file(REMOVE_RECURSE "${BINARY_DIR}")
set(configure -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DQUILLFEN_VECTORS_DIR=${VECTORS_DIR}" "-DCMAKE_BUILD_TYPE=${CONFIG}")
foreach(setting MAKE_PROGRAM C_COMPILER CXX_COMPILER TOOLCHAIN_FILE)
  if(${setting})
    list(APPEND configure "-DCMAKE_${setting}=${${setting}}")
  endif()
endforeach()
if(SYSTEM_NAME)
  # Cross-compiling: a toolchain's find-root settings may keep package
  # searches inside its sysroot, so point at the package itself.
  list(APPEND configure "-DCMAKE_SYSTEM_NAME=${SYSTEM_NAME}" "-DCMAKE_SYSTEM_PROCESSOR=${SYSTEM_PROCESSOR}")
  file(GLOB package_dir LIST_DIRECTORIES true "${PREFIX}/lib*/cmake/Quillfen" "${PREFIX}/lib/*/cmake/Quillfen")
  list(APPEND configure "-DQuillfen_DIR=${package_dir}")
endif()

run("configuring the consumer" ${CMAKE_COMMAND} ${configure})
run("building the consumer" ${CMAKE_COMMAND} --build "${BINARY_DIR}" --config "${CONFIG}")
file(GLOB_RECURSE program "${BINARY_DIR}/${PROGRAM}" "${BINARY_DIR}/${PROGRAM}.exe")
if(NOT program)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no ${PROGRAM} program was built in ${BINARY_DIR}")
endif()
list(GET program 0 program)
run("running ${program}" ${EMULATOR} "${program}")
