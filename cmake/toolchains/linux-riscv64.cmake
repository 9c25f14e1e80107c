# 64-bit RISC-V Linux (Debian g++-riscv64-linux-gnu, RV64GC with the
# hard-float ABI), tests under qemu-riscv64. GCC contracts into fmadd.d by
# default; cmake/exactness.cmake turns that off.
set(QUILLFEN_LINUX_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QUILLFEN_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
