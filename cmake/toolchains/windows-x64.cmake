# 64-bit Windows with MinGW-w64 (Debian g++-mingw-w64-x86-64).
# Doubles are SSE2 arithmetic on x86-64 anyway.
set(QUILLFEN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
