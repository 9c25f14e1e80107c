# 64-bit IBM Z Linux, big-endian (Debian g++-s390x-linux-gnu), tests under
# qemu-s390x. GCC contracts into madbr by default; cmake/exactness.cmake
# turns that off.
set(QUILLFEN_LINUX_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUILLFEN_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
