# The Pascal host as a 32- or 64-bit Windows program: the example and the
# replayer, with the declarations of examples/quillfen.pas as they stand,
# built by Free Pascal for win32 or win64 and run under Wine against this
# build's Quillfen.dll, in the floating-point environment the runtime starts
# with (traps unmasked).
#
# Debian's x86-64 compiler targets win64 as well; its 32-bit x86 compiler is
# fetched and unpacked into the build tree (fetch_i386_compiler.cmake). Both
# come without Windows runtime units, so they are compiled once per build
# tree, into its tests/other_languages/pascal/pascal_<target>/rtl, from
# Debian's Free Pascal sources of the compiler's version
# (build_windows_rtl.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/fetch_i386_compiler.cmake)

block(SCOPE_FOR VARIABLES)
  set(missing "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(target win64)
    set(processor x86_64)
    set(bits 64)
  else()
    set(target win32)
    set(processor i386)
    set(bits 32)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/pascal_${target})

  if(target STREQUAL "win64")
    # The compiler is installed; the sources are those of its version.
    find_program(QUILLFEN_PPCX64 ppcx64 DOC "Free Pascal's x86-64 compiler (Debian fp-compiler)")
    set(compiler ${QUILLFEN_PPCX64})
    if(NOT compiler)
      set(missing "ppcx64 not found (Debian fp-compiler)")
    else()
      execute_process(COMMAND ${compiler} -iV OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0 OR version STREQUAL "")
        set(missing "${compiler} -iV did not give the compiler's version")
      endif()
    endif()
    if(QUILLFEN_FPC_SOURCE)
      set(source ${QUILLFEN_FPC_SOURCE})
    else()
      set(source /usr/share/fpcsrc/${version})
    endif()
  else()
    quillfen_fpc_sources(source version missing)
    if(missing STREQUAL "")
      quillfen_fetch_i386_fpc(${version} ${work}/fpc compiler missing)
    endif()
  endif()
  if(missing STREQUAL "" AND NOT EXISTS ${source}/rtl/${target}/system.pp)
    string(CONCAT missing "${source}/rtl/${target}/system.pp not found: the runtime's sources for Free Pascal "
                          "${version} (Debian fpc-source-${version}; or set QUILLFEN_FPC_SOURCE)")
  endif()

  # Beside Quillfen.dll, where Windows looks first.
  set(host ${PROJECT_BINARY_DIR}/bin/quillfen_pascal_host.exe)
  set(replay ${PROJECT_BINARY_DIR}/bin/quillfen_pascal_replay_vectors.exe)
  set(tanks ${PROJECT_BINARY_DIR}/bin/quillfen_pascal_replay_tanks.exe)

  if(missing STREQUAL "")
    set(rtl ${source}/rtl)
    # The units the two programs use, and the one compiled last.
    set(units system objpas fpintres sysutils lnfodwrf)
    if(target STREQUAL "win64")
      list(APPEND units sysinit)
    else()
      list(APPEND units sysinitpas)
    endif()
    list(TRANSFORM units PREPEND ${work}/rtl/)
    list(TRANSFORM units APPEND .ppu)
    add_custom_command(OUTPUT ${units}
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${compiler} -DOS_TARGET=${target} -DRTL=${rtl} -DUNITS=${work}/rtl
              -P ${CMAKE_CURRENT_LIST_DIR}/build_windows_rtl.cmake
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/build_windows_rtl.cmake ${rtl}/${target}/system.pp
              ${rtl}/${target}/buildrtl.pp
      COMMENT "Compiling Free Pascal's ${target} runtime units from ${source}"
      VERBATIM)

    # -n: /etc/fpc.cfg names the Linux units. -Xi: the compiler's own linker,
    # which needs no import library for Quillfen.dll.
    set(fpc ${compiler} -n -T${target} -P${processor} -Xi -Sew -vew -Fu${work}/rtl -Fu${PROJECT_SOURCE_DIR}/examples
            -FU${work}/programs)
    add_custom_command(OUTPUT ${host} ${replay} ${tanks}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/programs
      COMMAND ${fpc} -o${host} ${PROJECT_SOURCE_DIR}/examples/host.pas
      COMMAND ${fpc} -o${replay} ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
      COMMAND ${fpc} -o${tanks} ${CMAKE_CURRENT_LIST_DIR}/replay_tanks.pas
      DEPENDS ${units} ${PROJECT_SOURCE_DIR}/examples/host.pas ${PROJECT_SOURCE_DIR}/examples/quillfen.pas
              ${PROJECT_SOURCE_DIR}/examples/quillfentanks.pas ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
              ${CMAKE_CURRENT_LIST_DIR}/replay_tanks.pas
      COMMENT "Compiling the Pascal host and its replayers for ${bits}-bit Windows"
      VERBATIM)
    add_custom_target(quillfen_pascal_${target}_host ALL DEPENDS ${host} ${replay} ${tanks})
  else()
    message(STATUS "Pascal host tests for ${bits}-bit Windows not run: ${missing}")
  endif()

  add_test(NAME pascal_${target}_host_vectors
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${replay} ${QUILLFEN_VECTORS_TEXT})
  add_test(NAME pascal_${target}_host_tanks COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${tanks} ${QUILLFEN_INTERLEAVED_TEXT})
  add_test(NAME pascal_${target}_host_example
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../check_example_output.py
            ${PROJECT_SOURCE_DIR}/examples/host.pas "Print\\(.*\\); // (\\S+)$"
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${host})
  if(NOT missing STREQUAL "")
    set_tests_properties(pascal_${target}_host_vectors pascal_${target}_host_tanks pascal_${target}_host_example
                         PROPERTIES DISABLED TRUE)
  endif()
endblock()
