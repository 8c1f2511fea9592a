# Fails when a console source outside the main window's own files includes
# the main window's header: pages reach the window through main_console.h.
# Run as: cmake -DCONSOLE_DIR=<the console's source folder> -P this file.
file(GLOB_RECURSE sources RELATIVE ${CONSOLE_DIR} ${CONSOLE_DIR}/*.h ${CONSOLE_DIR}/*.cpp)
set(offenders)
foreach(source IN LISTS sources)
    if(source MATCHES "^(tests|bench|fuzz)/" OR source MATCHES "(^|/)hv_console[a-z_]*\\.(h|cpp)$"
       OR source STREQUAL "main.cpp")
        continue()
    endif()
    file(STRINGS ${CONSOLE_DIR}/${source} includes REGEX "^#include \"console/hv_console\\.h\"")
    if(includes)
        list(APPEND offenders ${source})
    endif()
endforeach()
if(offenders)
    list(JOIN offenders " " named)
    message(FATAL_ERROR "include the main window's header outside its own files: ${named}")
endif()
