# Run by CPack after it has written the zips (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/windows_package.cmake): each of them is rewritten by normalize_zip.py.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_QUILLFEN_PYTHON} ${CPACK_QUILLFEN_NORMALIZE_ZIP}
                          ${CPACK_QUILLFEN_SOURCE_DATE_EPOCH} ${zip}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: normalize_zip.py failed (${status}) on ${zip}")
  endif()
endforeach()
