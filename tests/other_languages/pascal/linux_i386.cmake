# The Pascal host as a 32-bit x86 Linux program: the example and the
# replayer, with the declarations of examples/quillfen.pas as they stand,
# built by Free Pascal's i386 compiler with its i386 runtime units, both
# fetched into the build tree (fetch_i386_compiler.cmake), linked by the cross
# toolchain's ld and run under qemu against this build's libquillfen.so.1, in
# the floating-point environment the runtime starts with (traps unmasked).

include(${CMAKE_CURRENT_LIST_DIR}/fetch_i386_compiler.cmake)

block(SCOPE_FOR VARIABLES)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/pascal_i386_linux)
  quillfen_fpc_sources(source version missing)
  if(missing STREQUAL "")
    quillfen_fetch_i386_fpc(${version} ${work}/fpc compiler missing)
  endif()
  # Free Pascal links Linux programs with binutils' ld, named by its folder
  # and prefix.
  get_filename_component(linker_name "${CMAKE_LINKER}" NAME)
  get_filename_component(linker_folder "${CMAKE_LINKER}" DIRECTORY)
  if(missing STREQUAL "" AND NOT linker_name MATCHES "^(.+-)ld$")
    set(missing "CMAKE_LINKER (${CMAKE_LINKER}) is not the cross toolchain's ld, <triplet>-ld, that Free Pascal links with")
  endif()
  set(prefix ${CMAKE_MATCH_1})

  set(host ${work}/host)
  set(replay ${work}/replay_vectors)
  set(tanks ${work}/replay_tanks)
  if(missing STREQUAL "")
    get_filename_component(units ${compiler} DIRECTORY)
    set(units ${units}/units/i386-linux/rtl)
    # -n: /etc/fpc.cfg names the machine's own x86-64 units.
    set(fpc ${compiler} -n -Tlinux -Pi386 -FD${linker_folder} -XP${prefix} -Sew -vew -Fu${units}
            -Fu${PROJECT_SOURCE_DIR}/examples -Fl$<TARGET_FILE_DIR:quillfen> -FU${work}/units)
    add_custom_command(OUTPUT ${host} ${replay} ${tanks}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/units
      COMMAND ${fpc} -o${host} ${PROJECT_SOURCE_DIR}/examples/host.pas
      COMMAND ${fpc} -o${replay} ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
      COMMAND ${fpc} -o${tanks} ${CMAKE_CURRENT_LIST_DIR}/replay_tanks.pas
      DEPENDS ${PROJECT_SOURCE_DIR}/examples/host.pas ${PROJECT_SOURCE_DIR}/examples/quillfen.pas
              ${PROJECT_SOURCE_DIR}/examples/quillfentanks.pas ${CMAKE_CURRENT_LIST_DIR}/replay_vectors.pas
              ${CMAKE_CURRENT_LIST_DIR}/replay_tanks.pas quillfen
      COMMENT "Compiling the Pascal host and its replayers for 32-bit x86 Linux"
      VERBATIM)
    add_custom_target(quillfen_pascal_i386_linux_host ALL DEPENDS ${host} ${replay} ${tanks})
  else()
    message(STATUS "Pascal host tests for 32-bit x86 Linux not run: ${missing}")
  endif()

  add_test(NAME pascal_i386_linux_host_vectors
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${replay} ${QUILLFEN_VECTORS_TEXT})
  add_test(NAME pascal_i386_linux_host_tanks COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${tanks} ${QUILLFEN_INTERLEAVED_TEXT})
  add_test(NAME pascal_i386_linux_host_example
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../check_example_output.py
            ${PROJECT_SOURCE_DIR}/examples/host.pas "Print\\(.*\\); // (\\S+)$"
            ${CMAKE_CROSSCOMPILING_EMULATOR} ${host})
  set_tests_properties(pascal_i386_linux_host_vectors pascal_i386_linux_host_tanks pascal_i386_linux_host_example
                       PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:quillfen>")
  if(NOT missing STREQUAL "")
    set_tests_properties(pascal_i386_linux_host_vectors pascal_i386_linux_host_tanks pascal_i386_linux_host_example
                         PROPERTIES DISABLED TRUE)
  endif()
endblock()
