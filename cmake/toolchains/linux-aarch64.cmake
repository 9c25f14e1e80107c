# ARM64 Linux (Debian g++-aarch64-linux-gnu), tests under qemu-aarch64.
# GCC contracts a*b+c into fmadd here by default; cmake/exactness.cmake
# turns that off, as on every target.
set(QUILLFEN_LINUX_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLFEN_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
