# Quillfen.lib: the import library of Quillfen.dll in the format Microsoft's
# linker reads, for hosts built with Visual C++. The MinGW import library
# (libQuillfen.dll.a) does not do: on 32-bit Windows Microsoft's linker
# defaults to /SAFESEH and refuses its objects.
#
# lld-link writes it while linking a throwaway DLL from stand-ins for the two
# entries (src/msvc_import_library.c) compiled by clang for the MSVC ABI. On
# 32-bit Windows src/quillfen.def gives the decorated names and the ordinals;
# on 64-bit Windows the header's dllexport does, as for the real DLL.
#
# Included from src/CMakeLists.txt for MinGW builds; sets
# QUILLFEN_MSVC_IMPORT_LIBRARY to the file that is made.

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(quillfen_msvc_triple i686-pc-windows-msvc)
  set(quillfen_msvc_machine x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(quillfen_msvc_triple x86_64-pc-windows-msvc)
  set(quillfen_msvc_machine x64)
else()
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no MSVC import library for processor '${CMAKE_SYSTEM_PROCESSOR}'")
endif()

# Host tools: these run on the build machine, never under the emulator.
find_program(QUILLFEN_MSVC_CLANG NAMES clang clang-14 NO_CMAKE_FIND_ROOT_PATH
  DOC "clang, which compiles for the MSVC ABI")
find_program(QUILLFEN_LLD_LINK NAMES lld-link lld-link-14 NO_CMAKE_FIND_ROOT_PATH
  DOC "lld-link, which writes Quillfen.lib")
foreach(tool IN ITEMS QUILLFEN_MSVC_CLANG:clang QUILLFEN_LLD_LINK:lld)
  string(REPLACE ":" ";" tool "${tool}")
  list(GET tool 0 variable)
  list(GET tool 1 package)
  if(NOT ${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${variable} is not set and the program was not found; "
                        "Quillfen.lib needs it (Debian package ${package})")
  endif()
endforeach()

set(quillfen_msvc_dir ${PROJECT_BINARY_DIR}/msvc_import_library)
set(quillfen_msvc_source ${PROJECT_SOURCE_DIR}/src/msvc_import_library.c)
set(quillfen_msvc_header ${PROJECT_SOURCE_DIR}/include/quillfen.h)
set(QUILLFEN_MSVC_IMPORT_LIBRARY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/Quillfen.lib)
if(quillfen_msvc_machine STREQUAL "x86")
  set(quillfen_msvc_export_define QUILLFEN_STATIC)
  set(quillfen_msvc_def ${PROJECT_SOURCE_DIR}/src/quillfen.def)
  set(quillfen_msvc_def_option /def:${quillfen_msvc_def})
else()
  set(quillfen_msvc_export_define QUILLFEN_BUILDING)
  set(quillfen_msvc_def "")
  set(quillfen_msvc_def_option "")
endif()

add_custom_command(OUTPUT ${QUILLFEN_MSVC_IMPORT_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${quillfen_msvc_dir} ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
  COMMAND ${QUILLFEN_MSVC_CLANG} --target=${quillfen_msvc_triple} -c ${quillfen_msvc_source}
          -I${PROJECT_SOURCE_DIR}/include -D${quillfen_msvc_export_define}
          -o ${quillfen_msvc_dir}/msvc_import_library.obj
  COMMAND ${QUILLFEN_LLD_LINK} /nologo /dll /noentry /nodefaultlib /machine:${quillfen_msvc_machine}
          ${quillfen_msvc_def_option} /out:${quillfen_msvc_dir}/Quillfen.dll
          /implib:${QUILLFEN_MSVC_IMPORT_LIBRARY} ${quillfen_msvc_dir}/msvc_import_library.obj
  # The throwaway DLL would pass for the real one in a search of the tree.
  COMMAND ${CMAKE_COMMAND} -E rm -f ${quillfen_msvc_dir}/Quillfen.dll
  DEPENDS ${quillfen_msvc_source} ${quillfen_msvc_header} ${quillfen_msvc_def}
  COMMENT "Writing Quillfen.lib, the import library for Microsoft's linker"
  VERBATIM)
add_custom_target(quillfen_msvc_import_library ALL DEPENDS ${QUILLFEN_MSVC_IMPORT_LIBRARY})
add_dependencies(quillfen quillfen_msvc_import_library)
