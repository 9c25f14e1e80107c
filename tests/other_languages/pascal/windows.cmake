# The Pascal host as a 64-bit Windows program: the example and the replayer,
# with the declarations of examples/quillfen.pas as they stand, built by Free
# Pascal for win64 and run under Wine against this build's Quillfen.dll, in
# the floating-point environment the runtime starts with (traps unmasked).
#
# Debian's x86-64 compiler targets win64 as well but comes without Windows
# runtime units, so they are compiled once per build tree, into its
# tests/other_languages/pascal/pascal_win64/rtl, from Debian's Free Pascal
# sources of the compiler's version (build_win64_rtl.cmake).

find_program(QUILLFEN_PPCX64 ppcx64 DOC "Free Pascal's x86-64 compiler (Debian fp-compiler)")
set(QUILLFEN_FPC_SOURCE "" CACHE PATH
    "Free Pascal sources of the compiler's version, holding rtl/ (default /usr/share/fpcsrc/<version>)")

block(SCOPE_FOR VARIABLES)
  set(missing "")
  if(NOT QUILLFEN_PPCX64)
    set(missing "ppcx64 not found (Debian fp-compiler)")
  else()
    execute_process(COMMAND ${QUILLFEN_PPCX64} -iV OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR version STREQUAL "")
      set(missing "${QUILLFEN_PPCX64} -iV did not give the compiler's version")
    else()
      if(QUILLFEN_FPC_SOURCE)
        set(source ${QUILLFEN_FPC_SOURCE})
      else()
        set(source /usr/share/fpcsrc/${version})
      endif()
      if(NOT EXISTS ${source}/rtl/win64/system.pp)
        string(CONCAT missing "${source}/rtl/win64/system.pp not found: the runtime's sources for Free Pascal "
                              "${version} (Debian fpc-source-${version}; or set QUILLFEN_FPC_SOURCE)")
      endif()
    endif()
  endif()

  set(work ${CMAKE_CURRENT_BINARY_DIR}/pascal_win64)
  # Beside Quillfen.dll, where Windows looks first.
  set(host ${PROJECT_BINARY_DIR}/bin/quillfen_pascal_host.exe)
  set(replay ${PROJECT_BINARY_DIR}/bin/quillfen_pascal_replay_vectors.exe)

  if(missing STREQUAL "")
    set(rtl ${source}/rtl)
    # The units the two programs use, and the one compiled last.
    set(units system objpas sysinit fpintres sysutils lnfodwrf)
    list(TRANSFORM units PREPEND ${work}/rtl/)
    list(TRANSFORM units APPEND .ppu)
    add_custom_command(OUTPUT ${units}
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${QUILLFEN_PPCX64} -DRTL=${rtl} -DUNITS=${work}/rtl
              -P ${CMAKE_CURRENT_LIST_DIR}/build_win64_rtl.cmake
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/build_win64_rtl.cmake ${rtl}/win64/system.pp ${rtl}/win64/buildrtl.pp
      COMMENT "Compiling Free Pascal's win64 runtime units from ${source}"
      VERBATIM)

    # -n: /etc/fpc.cfg names the Linux units. -Xi: the compiler's own linker,
    # which needs no import library for Quillfen.dll.
    set(fpc ${QUILLFEN_PPCX64} -n -Twin64 -Px86_64 -Xi -Sew -vew -Fu${work}/rtl -Fu${PROJECT_SOURCE_DIR}/examples
            -FU${work}/programs)
    add_custom_command(OUTPUT ${host} ${replay}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/programs
      COMMAND ${fpc} -o${host} ${PROJECT_SOURCE_DIR}/examples/host.pas
      COMMAND ${fpc} -o${replay} ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
      DEPENDS ${units} ${PROJECT_SOURCE_DIR}/examples/host.pas ${PROJECT_SOURCE_DIR}/examples/quillfen.pas
              ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
      COMMENT "Compiling the Pascal host and its replayer for 64-bit Windows"
      VERBATIM)
    add_custom_target(quillfen_pascal_win64_host ALL DEPENDS ${host} ${replay})
  else()
    message(STATUS "Pascal host tests for 64-bit Windows not run: ${missing}")
  endif()

  add_test(NAME pascal_win64_host_vectors
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${replay} ${QUILLFEN_VECTORS_TEXT})
  add_test(NAME pascal_win64_host_example
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../check_example_output.py
            ${PROJECT_SOURCE_DIR}/examples/host.pas "Print\\(Next\\); // (\\S+)$"
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${host})
  if(NOT missing STREQUAL "")
    set_tests_properties(pascal_win64_host_vectors pascal_win64_host_example PROPERTIES DISABLED TRUE)
  endif()
endblock()
