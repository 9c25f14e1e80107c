# 64-bit Windows built by the rules of Visual C++: clang-cl in MSVC mode
# with lld-link and llvm-rc (Debian clang, lld, llvm), Wine's headers.
set(QUILLFEN_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QUILLFEN_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/msvc.cmake)
