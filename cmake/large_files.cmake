# What reads or writes files links quillfen_large_files: on 32-bit targets
# too, files beyond 2 GiB (tests/replay/check_large_file.py). The library
# itself has no files; WASI's offsets are 64-bit already.
add_library(quillfen_large_files INTERFACE)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "WASI")
  target_compile_definitions(quillfen_large_files INTERFACE _FILE_OFFSET_BITS=64)
endif()
