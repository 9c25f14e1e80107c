# Compiles Free Pascal's runtime for win64 from its sources, every unit that
# the runtime's own Makefile builds, into one folder: System, SysUtils, Math,
# Classes and the rest, for the test's programs and any other Windows host.
#
# usage: cmake -DCOMPILER=ppcx64 -DRTL=<sources>/rtl -DUNITS=<folder> -P build_win64_rtl.cmake
#
# The commands are those of rtl/win64/Makefile.fpc, which cannot run as
# Debian ships it (rtl/x86_64/makefile.cpu is missing). The sources switch
# their own warnings back on, hundreds of them, so a compiler's output is
# shown only when it fails. All of it takes about two seconds.

foreach(variable IN ITEMS COMPILER RTL UNITS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: -D${variable}=... is missing")
  endif()
endforeach()

file(MAKE_DIRECTORY ${UNITS})
# -n: /etc/fpc.cfg names the Linux units; -vb: messages name files by their full path.
set(fpc ${COMPILER} -n -Twin64 -Px86_64 -vb -FU${UNITS} -Fu${UNITS})
set(include -Fi${RTL}/inc -Fi${RTL}/x86_64 -Fi${RTL}/win -Fi${RTL}/win64 -Fi${RTL}/objpas -Fi${RTL}/objpas/sysutils
            -Fi${RTL}/objpas/classes -Fi${RTL}/win/wininc -Fi${RTL}/charmaps)
set(units_path -Fu${RTL}/win/wininc -Fu${RTL}/win -Fu${RTL}/win64 -Fu${RTL}/x86_64 -Fu${RTL}/inc -Fu${RTL}/objpas)

# System first (-Us: this is the system unit; -Sg: it uses goto), then
# objpas, which the Delphi and objfpc modes load; then buildrtl, which uses
# every other unit of the Makefile's list but the six after it.
function(compile source)
  execute_process(COMMAND ${fpc} ${include} ${units_path} ${ARGN} ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${fpc} ${include} ${units_path} ${ARGN} ${source}")
    message(FATAL_ERROR "${source}: Free Pascal could not compile this runtime unit for win64 "
                        "(exit status ${status}):\n${command}\n${output}")
  endif()
endfunction()

compile(${RTL}/win64/system.pp -Us -Sg)
foreach(source IN ITEMS objpas/objpas.pp win64/buildrtl.pp inc/uuchar.pp inc/macpas.pp inc/iso7185.pp
                        charmaps/cpall.pas inc/lineinfo.pp inc/lnfodwrf.pp)
  compile(${RTL}/${source})
endforeach()
