# cmake -P stage.cmake: installs the build in BUILD_DIR into an empty PREFIX,
# the way a user runs cmake --install.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: cmake --install ${BUILD_DIR} failed (${status})")
endif()
