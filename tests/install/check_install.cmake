# cmake -P check_install.cmake: what a staged install holds. Variables:
#   PREFIX        the installed prefix; LIBDIR its library folder, relative
#   FILES         files that must be there, relative to PREFIX
#   LINKS         of those, the ones that must be symbolic links
#   VERSION       the project's version
#   REPLAY        the installed replay program, relative to PREFIX
#   BUILT_REPLAY  the replay program of the build tree; EMULATOR to run both
#   EXAMPLE       a series to replay
cmake_minimum_required(VERSION 3.25)

set(errors "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${PREFIX}/${file}")
    string(APPEND errors "\n  ${file} is missing")
  endif()
endforeach()
foreach(link IN LISTS LINKS)
  if(NOT IS_SYMLINK "${PREFIX}/${link}")
    string(APPEND errors "\n  ${link} is not a symbolic link")
  endif()
endforeach()

# Same major version and not newer than installed: 1.0 and 1 are satisfied
# by 1.x, 0.9 and 2.0 are not.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR next_major "${major} + 1")
math(EXPR previous_major "${major} - 1")
set(PACKAGE_FIND_VERSION_COUNT 2)
foreach(request IN ITEMS "${major}.0:TRUE" "${VERSION}:TRUE" "${previous_major}.9:FALSE" "${next_major}.0:FALSE")
  string(REPLACE ":" ";" request "${request}")
  list(GET request 0 PACKAGE_FIND_VERSION)
  list(GET request 1 expected)
  string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${PACKAGE_FIND_VERSION}")
  unset(PACKAGE_VERSION_COMPATIBLE)
  include("${PREFIX}/${LIBDIR}/cmake/Quillfen/QuillfenConfigVersion.cmake")
  if(NOT PACKAGE_VERSION STREQUAL VERSION)
    string(APPEND errors "\n  the package says version ${PACKAGE_VERSION}, the project is ${VERSION}")
  endif()
  if((PACKAGE_VERSION_COMPATIBLE AND NOT expected) OR (NOT PACKAGE_VERSION_COMPATIBLE AND expected))
    string(APPEND errors "\n  a request for version ${PACKAGE_FIND_VERSION}: compatible is "
                         "'${PACKAGE_VERSION_COMPATIBLE}', should be ${expected}")
  endif()
endforeach()

# The installed replay program finds the installed library by itself.
execute_process(COMMAND ${EMULATOR} "${PREFIX}/${REPLAY}" "${EXAMPLE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE installed ERROR_VARIABLE why)
execute_process(COMMAND ${EMULATOR} "${BUILT_REPLAY}" "${EXAMPLE}" OUTPUT_VARIABLE built)
if(NOT status EQUAL 0)
  string(APPEND errors "\n  ${REPLAY} ${EXAMPLE} failed (${status}): ${why}")
elseif(NOT installed STREQUAL built OR built STREQUAL "")
  string(APPEND errors "\n  ${REPLAY} printed\n${installed}\n  the build tree's replay program printed\n${built}")
endif()

if(errors)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: the install in ${PREFIX} is wrong:${errors}")
endif()
