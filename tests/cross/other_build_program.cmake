# cmake -DPROGRAM=FILE -DPRESET=NAME -P other_build_program.cmake: passes when
# PROGRAM, made by another build (the preset NAME, if known), is there; else
# fails saying which preset to build first. Run as a test, so that a build
# made after this one was configured is seen.
if(NOT EXISTS "${PROGRAM}")
  if(PRESET)
    set(first "run 'cmake --workflow --preset ${PRESET}' first")
  else()
    set(first "build it first, or set QUILLFEN_CONFORMANCE_PROGRAM to another build's quillfen-conformance")
  endif()
  message(FATAL_ERROR "${PROGRAM} is not built: this build runs the conformance series through that "
                      "build's program, having none of its own; ${first}")
endif()
