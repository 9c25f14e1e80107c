# The Windows zips, made by CPack (cpack --preset windows-x86 or windows-x64):
# Quillfen-<version>-win32.zip and Quillfen-<version>-win64.zip, holding in one
# top folder Quillfen-<version>-win32/ (or -win64/) what a Windows host needs:
# the DLL and the replay program in bin/, both import libraries (and the .def
# file on 32-bit Windows) in lib/, the header, LICENSE, README.txt and
# THIRD-PARTY-NOTICES.txt. Beside each, Quillfen-<version>-win32-debug.zip
# (-win64-debug.zip) holds the images' debug files under the same top folder,
# so that unpacking both in one place puts each .debug file beside its image.
# The MinGW images are stripped (cmake/windows_release.cmake), and
# packaging/windows/normalize_zip.py rewrites each zip that CPack writes so
# that it depends on nothing but the files and SOURCE_DATE_EPOCH.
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
# configure_file's NEWLINE_STYLE leaves the line ends inside the values it
# fills in alone, so the whole text is converted after filling in.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in quillfen_readme)
string(CONFIGURE "${quillfen_readme}" quillfen_readme @ONLY)
string(REPLACE "\r\n" "\n" quillfen_readme "${quillfen_readme}")
string(REPLACE "\n" "\r\n" quillfen_readme "${quillfen_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/package/README.txt.new "${quillfen_readme}")
configure_file(${PROJECT_BINARY_DIR}/package/README.txt.new ${PROJECT_BINARY_DIR}/package/README.txt COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt
  ${PROJECT_BINARY_DIR}/package/THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_BINARY_DIR}/package/THIRD-PARTY-NOTICES.txt
  DESTINATION .)

set(CPACK_PACKAGE_NAME Quillfen)
set(CPACK_PACKAGE_VENDOR "The Quillfen authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Quillfen-${PROJECT_VERSION}-${quillfen_windows_suffix})
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# One zip per component, both under the top folder Quillfen-<version>-win32/.
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(quillfen_main_component ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
if(NOT quillfen_main_component)
  set(quillfen_main_component Unspecified)
endif()
set(CPACK_COMPONENTS_ALL ${quillfen_main_component})
string(TOUPPER ${quillfen_main_component} quillfen_main_component_upper)
set(CPACK_ARCHIVE_${quillfen_main_component_upper}_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
if(QUILLFEN_DEBUG_FILES)
  list(APPEND CPACK_COMPONENTS_ALL debug_files)
  set(CPACK_ARCHIVE_DEBUG_FILES_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
endif()

# What CPack leaves to chance (entry order, local-time DOS dates, the umask's
# modes, the builder's uid and gid) is fixed afterwards.
if(DEFINED QUILLFEN_SOURCE_DATE_EPOCH)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(CPACK_QUILLFEN_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_QUILLFEN_NORMALIZE_ZIP ${PROJECT_SOURCE_DIR}/packaging/windows/normalize_zip.py)
  set(CPACK_QUILLFEN_SOURCE_DATE_EPOCH ${QUILLFEN_SOURCE_DATE_EPOCH})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/normalize_zips.cmake)
endif()
include(CPack)
