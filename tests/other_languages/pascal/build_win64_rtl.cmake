# Compiles the Free Pascal runtime units a win64 console program with
# SysUtils needs, from the runtime's sources, into one folder.
#
# usage: cmake -DCOMPILER=ppcx64 -DRTL=<sources>/rtl -DUNITS=<folder> -P build_win64_rtl.cmake
#
# The commands are those of rtl/win64/Makefile.fpc, which cannot run as
# shipped by Debian (its rtl/x86_64/makefile.cpu is missing). The sources
# switch their own warnings back on, hundreds of them, so a compiler's
# output is shown only when it fails.

foreach(variable IN ITEMS COMPILER RTL UNITS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: -D${variable}=... is missing")
  endif()
endforeach()

file(MAKE_DIRECTORY ${UNITS})
# -n: /etc/fpc.cfg names the Linux units; -vb: messages name files by their full path.
set(fpc ${COMPILER} -n -Twin64 -Px86_64 -vb -FU${UNITS} -Fu${UNITS})
set(include -Fi${RTL}/inc -Fi${RTL}/x86_64 -Fi${RTL}/win -Fi${RTL}/win64 -Fi${RTL}/objpas)
set(units_path -Fi${RTL}/objpas/sysutils -Fi${RTL}/win/wininc -Fu${RTL}/win/wininc -Fu${RTL}/win -Fu${RTL}/win64
               -Fu${RTL}/x86_64 -Fu${RTL}/inc -Fu${RTL}/objpas)

# The system unit first, on its own terms; then the units every program
# uses (objpas for the Delphi mode, the start-up code, the resources); then
# SysUtils, which brings Windows, SysConst and WinDirs with it.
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
foreach(source IN ITEMS objpas/objpas.pp win64/sysinit.pp inc/fpintres.pp win/sysutils.pp)
  compile(${RTL}/${source})
endforeach()
