# cmake -DGOFMT=gofmt -DFOLDER=go -P check_gofmt.cmake: fails naming every
# Go file in FOLDER that gofmt would change.
execute_process(COMMAND ${GOFMT} -l ${FOLDER} OUTPUT_VARIABLE unformatted RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${GOFMT} -l ${FOLDER} failed")
endif()
if(NOT unformatted STREQUAL "")
  message(FATAL_ERROR "not as gofmt writes them (gofmt -w):\n${unformatted}")
endif()
