# Shared by the Linux cross toolchain files, which set QUILLFEN_LINUX_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and QUILLFEN_QEMU (the qemu-user program for the
# processor) before including this one. Debian's cross compilers
# (g++-<triplet>) bring the target's C library in /usr/<triplet>, which is
# both the search root and the root that qemu runs the test programs in.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUILLFEN_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLFEN_LINUX_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLFEN_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLFEN_QEMU} -L /usr/${QUILLFEN_LINUX_TRIPLET})
