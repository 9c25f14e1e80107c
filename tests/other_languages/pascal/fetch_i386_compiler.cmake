# Free Pascal's 32-bit x86 compiler, unpacked into the build tree rather than
# installed: Debian ships it only in the i386 fp-compiler, whose i386 binutils
# would replace the machine's own and take gcc, clang and the x86-64 Free
# Pascal with them. The compiler itself, ppc386, is statically linked and runs
# here as it is; it targets win32 and 32-bit Linux with its own linker.
#
# quillfen_fpc_sources(SOURCE_VARIABLE VERSION_VARIABLE REASON_VARIABLE)
# sets SOURCE_VARIABLE to the Free Pascal sources (QUILLFEN_FPC_SOURCE, or
# the newest of /usr/share/fpcsrc), VERSION_VARIABLE to their version, which
# their compiler/version.pas holds, or REASON_VARIABLE to why there is none:
# the compiler fetched is of that version.
#
# quillfen_fetch_i386_fpc(VERSION FOLDER COMPILER_VARIABLE REASON_VARIABLE)
# sets COMPILER_VARIABLE to ppc386 of Free Pascal VERSION, unpacked under
# FOLDER with the i386 runtime units beside it, or REASON_VARIABLE to why
# there is none. The packages are fetched once, by `apt-get download` (which
# needs the i386 architecture in dpkg and its lists from `apt-get update`),
# into FOLDER/packages; packages put there by hand are used as they are.

set(QUILLFEN_FPC_SOURCE "" CACHE PATH
    "Free Pascal sources of the compiler's version, holding rtl/ (default /usr/share/fpcsrc/<version>)")
find_program(QUILLFEN_APT_GET apt-get DOC "fetches the i386 Free Pascal packages")
find_program(QUILLFEN_DPKG dpkg DOC "unpacks the i386 Free Pascal packages (dpkg -x)")

function(quillfen_fpc_sources source_variable version_variable reason_variable)
  if(QUILLFEN_FPC_SOURCE)
    set(source ${QUILLFEN_FPC_SOURCE})
  else()
    file(GLOB sources LIST_DIRECTORIES true /usr/share/fpcsrc/*)
    set(source /usr/share/fpcsrc/<version>)
    if(sources)
      list(SORT sources COMPARE NATURAL ORDER DESCENDING)
      list(GET sources 0 source)
    endif()
  endif()
  set(version "")
  if(EXISTS ${source}/compiler/version.pas)
    file(STRINGS ${source}/compiler/version.pas numbers REGEX "^ *(version|release|patch)_nr *= *'[0-9]+'")
    list(TRANSFORM numbers REPLACE "^[^']*'([0-9]+)'.*" "\\1")
    list(JOIN numbers "." version)
  endif()
  set(${source_variable} ${source} PARENT_SCOPE)
  set(${version_variable} ${version} PARENT_SCOPE)
  set(${reason_variable} "" PARENT_SCOPE)
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    string(CONCAT reason "${source}/compiler/version.pas does not give the version of the Free Pascal sources "
                         "(Debian fpc-source-<version>; or set QUILLFEN_FPC_SOURCE)")
    set(${reason_variable} ${reason} PARENT_SCOPE)
  endif()
endfunction()

function(quillfen_fetch_i386_fpc version folder compiler_variable reason_variable)
  set(${compiler_variable} "" PARENT_SCOPE)
  set(${reason_variable} "" PARENT_SCOPE)
  set(packages fp-compiler-${version} fp-units-rtl-${version})
  set(compiler ${folder}/root/usr/lib/i386-linux-gnu/fpc/${version}/ppc386)

  if(NOT EXISTS ${compiler})
    if(NOT QUILLFEN_DPKG)
      set(${reason_variable} "dpkg not found, which unpacks the i386 packages ${packages}" PARENT_SCOPE)
      return()
    endif()
    file(MAKE_DIRECTORY ${folder}/packages)
    set(debs "")
    set(absent "")
    foreach(package IN LISTS packages)
      file(GLOB deb ${folder}/packages/${package}_*_i386.deb)
      if(deb)
        list(APPEND debs ${deb})
      else()
        list(APPEND absent ${package}:i386)
      endif()
    endforeach()
    if(absent)
      if(NOT QUILLFEN_APT_GET)
        set(${reason_variable} "apt-get not found, which fetches ${absent}" PARENT_SCOPE)
        return()
      endif()
      list(JOIN absent " " absent_words)
      message(STATUS "Fetching ${absent_words} into ${folder}/packages")
      execute_process(COMMAND ${QUILLFEN_APT_GET} download -q ${absent}
        WORKING_DIRECTORY ${folder}/packages RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
      # apt-get warns on stderr when it downloads as root, unsandboxed; only
      # its errors count.
      string(REGEX MATCHALL "E: [^\n]*" errors "${error}")
      if(NOT status EQUAL 0)
        list(JOIN errors "; " errors)
        set(${reason_variable}
            "`apt-get download ${absent_words}` failed (${errors}); offline, put the two .deb files into ${folder}/packages"
            PARENT_SCOPE)
        return()
      endif()
      set(debs "")
      foreach(package IN LISTS packages)
        file(GLOB deb ${folder}/packages/${package}_*_i386.deb)
        list(APPEND debs ${deb})
      endforeach()
    endif()
    file(REMOVE_RECURSE ${folder}/root)
    foreach(deb IN LISTS debs)
      execute_process(COMMAND ${QUILLFEN_DPKG} -x ${deb} ${folder}/root RESULT_VARIABLE status ERROR_VARIABLE error)
      if(NOT status EQUAL 0)
        set(${reason_variable} "`dpkg -x ${deb}` failed: ${error}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()

  execute_process(COMMAND ${compiler} -iV OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${reason_variable} "${compiler} -iV failed (exit status ${status}): it does not run here" PARENT_SCOPE)
  elseif(NOT found STREQUAL version)
    set(${reason_variable} "${compiler} is Free Pascal ${found}, the sources are ${version}" PARENT_SCOPE)
  else()
    set(${compiler_variable} ${compiler} PARENT_SCOPE)
  endif()
endfunction()
