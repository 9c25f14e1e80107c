# What the Windows zips ship, made from the MinGW build: Quillfen.dll and
# quillfen-replay.exe stripped, each with its debug information in a file of
# its own, and everything dated from the commit rather than the clock, so that
# two builds of one commit give the same bytes.
#
#   package/bin/<image>            the stripped image, with a .gnu_debuglink
#                                  naming <image>.debug and its CRC
#   package/debug/bin/<image>.debug  DWARF and the symbol table, for gdb,
#                                  which finds it beside the image
#   package/maps/<image>.map       the link map, from which
#                                  tests/windows/check_notices.py tells what
#                                  each image holds from elsewhere
#
# Included from CMakeLists.txt for MinGW builds, after the targets exist and
# before cmake/install.cmake, which installs these copies instead of the
# linked images (QUILLFEN_SHIPPED_IMAGES).

# The date of every timestamp: SOURCE_DATE_EPOCH if the user exports one,
# else the commit's, else (a tree without git) CMakeLists.txt's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLFEN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(quillfen_date_from "the environment's SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  set(QUILLFEN_SOURCE_DATE_EPOCH "")
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE QUILLFEN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(QUILLFEN_SOURCE_DATE_EPOCH "")
    elseif(EXISTS "${git_dir}/logs/HEAD")
      # A new commit or checkout moves the date: configure again then.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
    endif()
  endif()
  set(quillfen_date_from "the commit (git log -1 --format=%ct)")
  if(QUILLFEN_SOURCE_DATE_EPOCH STREQUAL "")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt QUILLFEN_SOURCE_DATE_EPOCH "%s" UTC)
    set(quillfen_date_from "the time CMakeLists.txt was last changed (no git commit)")
  endif()
endif()
# A zip's DOS dates run from 1980 to 2107.
if(NOT QUILLFEN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$"
   OR QUILLFEN_SOURCE_DATE_EPOCH LESS 315532800 OR QUILLFEN_SOURCE_DATE_EPOCH GREATER_EQUAL 4354819200)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: SOURCE_DATE_EPOCH '${QUILLFEN_SOURCE_DATE_EPOCH}' from "
                      "${quillfen_date_from} is not a count of seconds between 1980 and 2107")
endif()
message(STATUS "Windows images and zips dated ${QUILLFEN_SOURCE_DATE_EPOCH}, from ${quillfen_date_from}")
set(quillfen_dated ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUILLFEN_SOURCE_DATE_EPOCH})
# The images depend on this file, which changes with the date only, so that a
# new date links them again.
set(quillfen_date_file ${PROJECT_BINARY_DIR}/package/SOURCE_DATE_EPOCH)
file(WRITE ${quillfen_date_file}.new "${QUILLFEN_SOURCE_DATE_EPOCH}\n")
configure_file(${quillfen_date_file}.new ${quillfen_date_file} COPYONLY)

if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: CMAKE_OBJCOPY is not set; the zips' stripped images "
                      "need the toolchain's objcopy (Debian binutils-mingw-w64)")
endif()

# The shipped images and what goes into them. The replay engine, its parts and
# quillfen_loader are linked into quillfen-replay.exe.
set(quillfen_shipped_targets quillfen quillfen-replay)
set(quillfen_shipped_objects quillfen_objects quillfen_replay_line quillfen_series_windows quillfen_replay_engine
                             quillfen_loader quillfen-replay)

foreach(target IN LISTS quillfen_shipped_objects)
  # Debug information for the debug files; it does not change the code.
  # The paths in it are relative, so that the clone's folder leaves no trace.
  target_compile_options(${target} PRIVATE -g
    -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=. -fdebug-prefix-map=${PROJECT_BINARY_DIR}=build)
endforeach()

set(quillfen_map_dir ${PROJECT_BINARY_DIR}/package/maps)
file(MAKE_DIRECTORY ${quillfen_map_dir})
foreach(target IN LISTS quillfen_shipped_targets)
  # The linker writes the image's TimeDateStamp from SOURCE_DATE_EPOCH.
  set_target_properties(${target} PROPERTIES
    C_LINKER_LAUNCHER "${quillfen_dated}" CXX_LINKER_LAUNCHER "${quillfen_dated}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${quillfen_date_file})
  target_link_options(${target} PRIVATE
    "LINKER:-Map,${quillfen_map_dir}/$<TARGET_FILE_NAME:${target}>.map"
    # Windows loads the image at a random address and never runs its data.
    LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE LINKER:--high-entropy-va)
  else()
    # NO_SEH: neither image registers an exception handler on the stack. GCC
    # unwinds C++ exceptions from DWARF tables, and the runtime's handlers
    # (SetUnhandledExceptionFilter, winpthreads' vectored handler) are not
    # frame handlers, so there is no SafeSEH table to give.
    # tests/windows/check_images.py looks for a registration in the code.
    target_link_options(${target} PRIVATE LINKER:--no-seh)
  endif()
endforeach()

# Strip after linking: the debug file keeps everything strip drops, and the
# debug link in the image names it and holds its CRC. objcopy dates the
# images it writes from SOURCE_DATE_EPOCH too.
set(QUILLFEN_SHIPPED_IMAGES "")
set(QUILLFEN_DEBUG_FILES "")
set(quillfen_shipped_dir ${PROJECT_BINARY_DIR}/package/bin)
set(quillfen_debug_dir ${PROJECT_BINARY_DIR}/package/debug/bin)
file(MAKE_DIRECTORY ${quillfen_shipped_dir} ${quillfen_debug_dir})
foreach(target IN LISTS quillfen_shipped_targets)
  if(target STREQUAL "quillfen")
    set(name Quillfen.dll)
  else()
    set(name ${target}.exe)
  endif()
  add_custom_command(OUTPUT ${quillfen_shipped_dir}/${name} ${quillfen_debug_dir}/${name}.debug
    COMMAND ${quillfen_dated} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${name}.debug
    COMMAND ${quillfen_dated} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${name}.debug
            $<TARGET_FILE:${target}> ${quillfen_shipped_dir}/${name}
    WORKING_DIRECTORY ${quillfen_debug_dir}
    DEPENDS ${target}
    COMMENT "Stripping ${name}; its debug information goes to package/debug/bin/${name}.debug"
    VERBATIM)
  list(APPEND QUILLFEN_SHIPPED_IMAGES ${quillfen_shipped_dir}/${name})
  list(APPEND QUILLFEN_DEBUG_FILES ${quillfen_debug_dir}/${name}.debug)
endforeach()
add_custom_target(quillfen_shipped_images ALL DEPENDS ${QUILLFEN_SHIPPED_IMAGES} ${QUILLFEN_DEBUG_FILES})
