# cmake -P build.cmake: configures this source tree as a machine without
# GoogleTest would (find_package(GTest) made to fail), builds it and replays
# the draining example. The configure must say which tests are off and what
# turns them on, the build must succeed, the two GoogleTest suites must be
# listed as not run, and the replay must print what the full build's replay
# program prints. Variables:
#   SOURCE_DIR, BINARY_DIR  the tree and a scratch build folder (emptied first)
#   GENERATOR, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER, BUILD_TYPE  as in this build
#   REFERENCE_REPLAY        the replay program of this build
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${what} failed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${BINARY_DIR}")
set(make_program)
if(MAKE_PROGRAM)
  set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run("configuring without GoogleTest"
    ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}" ${make_program}
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
foreach(needed IN ITEMS "libgtest-dev" "-DBUILD_TESTING=OFF" "quillfen_unit_tests" "quillfen_host_tests")
  string(FIND "${out}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the configure without GoogleTest does not mention "
                        "'${needed}'; it printed:\n${out}")
  endif()
endforeach()

run("building without GoogleTest" ${CMAKE_COMMAND} --build "${BINARY_DIR}" --parallel 4)

run("listing the tests" ${CMAKE_COMMAND} -E chdir "${BINARY_DIR}" ctest -N)
if(NOT out MATCHES "unit_and_host_tests" OR out MATCHES "quillfen_unit_tests|SampleWindow|HostEnvironment")
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: expected the placeholder unit_and_host_tests and no "
                      "GoogleTest suite in the tests of the build without GoogleTest:\n${out}")
endif()

set(example "${SOURCE_DIR}/examples/draining.csv")
run("replaying ${example} with the build without GoogleTest" "${BINARY_DIR}/bin/quillfen-replay" "${example}")
set(replayed "${out}")
run("replaying ${example} with ${REFERENCE_REPLAY}" "${REFERENCE_REPLAY}" "${example}")
if(NOT replayed STREQUAL out)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the build without GoogleTest replays ${example} as\n"
                      "${replayed}\nbut ${REFERENCE_REPLAY} as\n${out}")
endif()
message(STATUS "built without GoogleTest; the replay of ${example} is the full build's")
