# Compiles Free Pascal's runtime for win32 or win64 from its sources, every
# unit that the runtime's own Makefile builds, into one folder: System,
# SysUtils, Math, Classes and the rest, for the test's programs and any other
# Windows host.
#
# usage: cmake -DCOMPILER=<ppc386 or ppcx64> -DOS_TARGET=<win32 or win64> -DRTL=<sources>/rtl -DUNITS=<folder>
#              -P build_windows_rtl.cmake
#
# The commands are those of rtl/<target>/Makefile.fpc, which cannot run as
# Debian ships it (rtl/<processor>/makefile.cpu is missing). The two targets
# differ only in the processor's folders and in heaptrc, which win64's
# buildrtl uses and win32's Makefile compiles on its own. The sources switch
# their own warnings back on, hundreds of them, so a compiler's output is
# shown only when it fails. All of it takes a few seconds.

foreach(variable IN ITEMS COMPILER OS_TARGET RTL UNITS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: -D${variable}=... is missing")
  endif()
endforeach()
if(OS_TARGET STREQUAL "win32")
  set(processor i386)
elseif(OS_TARGET STREQUAL "win64")
  set(processor x86_64)
else()
  message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: -DOS_TARGET=${OS_TARGET}: win32 or win64 expected")
endif()

file(MAKE_DIRECTORY ${UNITS})
# -n: /etc/fpc.cfg names the Linux units; -vb: messages name files by their full path.
set(fpc ${COMPILER} -n -T${OS_TARGET} -P${processor} -vb -FU${UNITS} -Fu${UNITS})
set(include -Fi${RTL}/inc -Fi${RTL}/${processor} -Fi${RTL}/win -Fi${RTL}/${OS_TARGET} -Fi${RTL}/objpas
            -Fi${RTL}/objpas/sysutils -Fi${RTL}/objpas/classes -Fi${RTL}/win/wininc -Fi${RTL}/charmaps)
set(units_path -Fu${RTL}/win/wininc -Fu${RTL}/win -Fu${RTL}/${OS_TARGET} -Fu${RTL}/${processor} -Fu${RTL}/inc
               -Fu${RTL}/objpas)

# System first (-Us: this is the system unit; -Sg: it uses goto), then
# objpas, which the Delphi and objfpc modes load; then buildrtl, which uses
# every other unit of the Makefile's list but the six after it.
function(compile source)
  execute_process(COMMAND ${fpc} ${include} ${units_path} ${ARGN} ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${fpc} ${include} ${units_path} ${ARGN} ${source}")
    message(FATAL_ERROR "${source}: Free Pascal could not compile this runtime unit for ${OS_TARGET} "
                        "(exit status ${status}):\n${command}\n${output}")
  endif()
endfunction()

compile(${RTL}/${OS_TARGET}/system.pp -Us -Sg)
set(sources objpas/objpas.pp ${OS_TARGET}/buildrtl.pp inc/uuchar.pp inc/macpas.pp inc/iso7185.pp charmaps/cpall.pas
            inc/lineinfo.pp inc/lnfodwrf.pp)
if(OS_TARGET STREQUAL "win32")
  list(PREPEND sources inc/heaptrc.pp)
endif()
foreach(source IN LISTS sources)
  compile(${RTL}/${source})
endforeach()
