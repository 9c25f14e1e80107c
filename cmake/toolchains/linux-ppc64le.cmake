# 64-bit little-endian POWER Linux (Debian g++-powerpc64le-linux-gnu, POWER8
# and later), tests under qemu-ppc64le. GCC contracts into fmadd and the VSX
# xsmadd forms by default; cmake/exactness.cmake turns that off.
set(QUILLFEN_LINUX_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QUILLFEN_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
