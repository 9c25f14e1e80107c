# What `cmake --install` lays out, relative to the prefix:
#   include/quillfen.h, and beside it the many-series helpers
#     quillfen_tanks.h (C) and quillfen_tanks.hpp (C++)
#   lib/libquillfen.so.1 and its libquillfen.so link (Windows: bin/Quillfen.dll
#     and its import library in lib/)
#   bin/quillfen-replay, which finds the library from its own folder, and
#     its manual page share/man/man1/quillfen-replay.1 (not on Windows)
#   MinGW: both images stripped, and bin/<image>.debug beside them
#     (component "debug_files")
#   bin/quillfen-mqtt and share/man/man1/quillfen-mqtt.1, on Linux where
#     libmosquitto is found
#   bin/plot-replay, its gnuplot and awk scripts share/quillfen/replay.gp
#     and replay.awk, and its manual page share/man/man1/plot-replay.1 (not on Windows: a POSIX
#     shell script)
#   lib/cmake/Quillfen/, the package behind find_package(Quillfen): the
#     targets Quillfen::quillfen and Quillfen::tanks
#   lib/pkgconfig/quillfen.pc
#   share/doc/quillfen/LICENSE (Windows: LICENSE at the top, beside bin/)
#   Windows: lib/Quillfen.lib for Microsoft's linker, and on 32-bit Windows
#     lib/quillfen.def (cmake/msvc_import_library.cmake)
# The CMake package and the pkg-config file are the component
# "build_system_files"; the Windows zips leave them out
# (cmake/windows_package.cmake).
# "lib" is CMAKE_INSTALL_LIBDIR, which on Debian-like systems installing to
# /usr is lib/<multiarch triplet>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quillfen_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quillfen)

# MinGW builds install the stripped copies of the DLL and the program
# instead of the linked images (cmake/windows_release.cmake), and their debug
# files as the component "debug_files"; the linked DLL stays in the export
# set, so the CMake package still names bin/Quillfen.dll.
if(QUILLFEN_SHIPPED_IMAGES)
  set(quillfen_runtime_component COMPONENT linked_images EXCLUDE_FROM_ALL)
else()
  set(quillfen_runtime_component "")
endif()
# Quillfen::tanks: the library for a host of the many-series helpers, with
# what the C++ one needs besides: dlopen and dlsym, by which it finds the
# process' one record of the window (-ldl before glibc 2.34).
add_library(quillfen_tanks INTERFACE)
target_link_libraries(quillfen_tanks INTERFACE quillfen ${CMAKE_DL_LIBS})
set_target_properties(quillfen_tanks PROPERTIES EXPORT_NAME tanks)
install(TARGETS quillfen quillfen_tanks EXPORT QuillfenTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${quillfen_runtime_component}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quillfen.h ${PROJECT_SOURCE_DIR}/examples/quillfen_tanks.h
              ${PROJECT_SOURCE_DIR}/examples/quillfen_tanks.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(QUILLFEN_SHIPPED_IMAGES)
  install(PROGRAMS ${QUILLFEN_SHIPPED_IMAGES} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUILLFEN_DEBUG_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug_files)
elseif(TARGET quillfen-replay)
  install(TARGETS quillfen-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The MQTT bridge, where it is built (Linux, with libmosquitto), and its page.
if(TARGET quillfen-mqtt)
  install(TARGETS quillfen-mqtt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/mqtt/quillfen-mqtt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/replay/quillfen-replay.1 ${PROJECT_SOURCE_DIR}/tools/plot/plot-replay.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The installed script finds its two scripts from its own folder by the
  # path from bin to share/quillfen, whatever the layout.
  file(RELATIVE_PATH QUILLFEN_PLOT_SCRIPTS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/quillfen)
  configure_file(${PROJECT_SOURCE_DIR}/tools/plot/plot-replay ${PROJECT_BINARY_DIR}/package/plot-replay @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/package/plot-replay DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/plot/replay.gp ${PROJECT_SOURCE_DIR}/tools/plot/replay.awk
    DESTINATION ${CMAKE_INSTALL_DATADIR}/quillfen)
endif()
if(WIN32)
  # With Windows' line ends, as README.txt (cmake/windows_package.cmake).
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/package/LICENSE @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/LICENSE DESTINATION .)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillfen)
endif()
if(QUILLFEN_MSVC_IMPORT_LIBRARY)
  install(FILES ${QUILLFEN_MSVC_IMPORT_LIBRARY} ${quillfen_msvc_def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The replay program loads the library at run time; once installed it is in
# the library folder, found relative to the program's own folder so that the
# whole prefix can be moved.
file(RELATIVE_PATH quillfen_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(TARGET quillfen_loader)
  target_compile_definitions(quillfen_loader PRIVATE QUILLFEN_LIBDIR_FROM_BINDIR="${quillfen_lib_from_bin}")
endif()

# CMake package: Quillfen::quillfen and Quillfen::tanks. A request for 1.y is met by an installed
# 1.x with x >= y, never by another major version.
install(EXPORT QuillfenTargets NAMESPACE Quillfen::
  DESTINATION ${quillfen_package_dir} COMPONENT build_system_files)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuillfenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/QuillfenConfig.cmake
  INSTALL_DESTINATION ${quillfen_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/QuillfenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/QuillfenConfig.cmake
              ${PROJECT_BINARY_DIR}/package/QuillfenConfigVersion.cmake
  DESTINATION ${quillfen_package_dir} COMPONENT build_system_files)

# pkg-config file. Its paths are absolute, so it is written when installing:
# the prefix is only known then (cmake --install --prefix). A file written at
# configure time with prefix=${pcfiledir}/../.. would follow any prefix, but
# pkg-config then no longer knows the Debian packages' /usr/include and
# /usr/lib/<triplet> for the system's folders and prints them to every user.
# The -l name is the library's base name (quillfen, or Quillfen for the
# import library of Quillfen.dll).
install(CODE "set(quillfen_pc_in \"${CMAKE_CURRENT_LIST_DIR}/quillfen.pc.in\")
set(quillfen_pc_out \"${PROJECT_BINARY_DIR}/package/quillfen.pc\")
set(quillfen_pc_libdir \"${CMAKE_INSTALL_LIBDIR}\")
set(quillfen_pc_includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(quillfen_pc_link_name \"$<TARGET_FILE_BASE_NAME:quillfen>\")
set(PROJECT_VERSION \"${PROJECT_VERSION}\")
set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")" COMPONENT build_system_files)
install(CODE [[
set(quillfen_pc_destination "${CMAKE_INSTALL_PREFIX}/${quillfen_pc_libdir}/pkgconfig")
if(IS_ABSOLUTE "${quillfen_pc_libdir}")
  set(quillfen_pc_destination "${quillfen_pc_libdir}/pkgconfig")
endif()
foreach(dir libdir includedir)
  if(NOT IS_ABSOLUTE "${quillfen_pc_${dir}}")
    set(quillfen_pc_${dir} "\${prefix}/${quillfen_pc_${dir}}")
  endif()
endforeach()
configure_file("${quillfen_pc_in}" "${quillfen_pc_out}" @ONLY)
file(INSTALL DESTINATION "${quillfen_pc_destination}" TYPE FILE FILES "${quillfen_pc_out}")
]] COMPONENT build_system_files)
