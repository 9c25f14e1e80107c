# 32-bit Windows with MinGW-w64 (Debian g++-mingw-w64-i686).
# i686 is what cmake/exactness.cmake matches to switch to SSE2 arithmetic.
set(QUILLFEN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
