# cmake -P stage.cmake: installs the build in BUILD_DIR into an empty PREFIX,
# the way a user runs cmake --install.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
# cmake --install replaces BUILD_DIR/install_manifest.txt, the list a user
# uninstalls their own install by; it is put back afterwards.
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(kept "${PREFIX}-users-manifest.txt")
file(REMOVE "${kept}")
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${kept}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
                RESULT_VARIABLE status)
file(REMOVE "${manifest}")
if(EXISTS "${kept}")
  file(RENAME "${kept}" "${manifest}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: cmake --install ${BUILD_DIR} failed (${status})")
endif()
