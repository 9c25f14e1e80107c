# 32-bit ARM Linux, hard-float ABI (Debian g++-arm-linux-gnueabihf: ARMv7
# with VFPv3-D16, doubles passed in VFP registers), tests under qemu-arm.
set(QUILLFEN_LINUX_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUILLFEN_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
