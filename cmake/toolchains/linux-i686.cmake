# 32-bit x86 Linux (Debian g++-i686-linux-gnu), tests under qemu-i386.
# GCC's default there is x87 arithmetic with 80-bit intermediates; i686 is
# what cmake/exactness.cmake matches to switch to SSE2.
set(QUILLFEN_LINUX_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLFEN_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
