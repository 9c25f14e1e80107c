# The Windows zips, made by CPack (cpack --preset windows-x86 or windows-x64):
# Quillfen-<version>-win32.zip and Quillfen-<version>-win64.zip, holding what
# a Windows host needs: the DLL and the replay program in bin/, both import
# libraries (and the .def file on 32-bit Windows) in lib/, the header,
# LICENSE and README.txt.
#
# The component "build_system_files" (cmake/install.cmake) stays out: the
# pkg-config file would carry the absolute prefix CPack installs into, and the
# CMake package would hand Visual C++ projects the MinGW import library.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(quillfen_windows_name "32-bit Windows (x86)")
  set(quillfen_windows_suffix win32)
  set(quillfen_windows_def_line "  lib\\quillfen.def          the module definition, for tools that make their own import library\n")
  set(quillfen_windows_convention [=[Both use the standard-call convention (__stdcall; the function removes its
arguments from the stack). Quillfen.dll exports them under their decorated
names "_add@20" (ordinal 1) and "_clear@0" (ordinal 2); quillfen.h declares
them so that a C or C++ compiler refers to exactly these names.]=])
  set(quillfen_windows_lookup [=[  quillfen_add_fn add_entry = (quillfen_add_fn)GetProcAddress(dll, "_add@20");
  quillfen_clear_fn clear_entry = (quillfen_clear_fn)GetProcAddress(dll, "_clear@0");
  /* or by ordinal: GetProcAddress(dll, MAKEINTRESOURCEA(1)) and (2) */
]=])
  set(quillfen_windows_other_languages ", both standard-call (stdcall), found by the names
\"_add@20\" and \"_clear@0\" or the ordinals 1 and 2")
else()
  set(quillfen_windows_name "64-bit Windows (x64)")
  set(quillfen_windows_suffix win64)
  set(quillfen_windows_def_line "")
  set(quillfen_windows_convention [=[They use the one x64 calling convention; Quillfen.dll exports them as "add"
and "clear".]=])
  set(quillfen_windows_lookup [=[  quillfen_add_fn add_entry = (quillfen_add_fn)GetProcAddress(dll, "add");
  quillfen_clear_fn clear_entry = (quillfen_clear_fn)GetProcAddress(dll, "clear");
]=])
  set(quillfen_windows_other_languages ", found by the names \"add\" and \"clear\"")
endif()
string(LENGTH "Quillfen ${PROJECT_VERSION} for ${quillfen_windows_name}" quillfen_title_length)
string(REPEAT "=" ${quillfen_title_length} quillfen_windows_underline)

# Windows' own line ends, so that every editor shows the text as written.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/package/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/package/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME Quillfen)
set(CPACK_PACKAGE_VENDOR "The Quillfen authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Quillfen-${PROJECT_VERSION}-${quillfen_windows_suffix})
set(CPACK_GENERATOR ZIP)
# The files sit at the top of the zip: bin/Quillfen.dll, not
# Quillfen-1.0.0-win32/bin/Quillfen.dll.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
if(NOT CPACK_COMPONENTS_ALL)
  set(CPACK_COMPONENTS_ALL Unspecified)
endif()
include(CPack)
