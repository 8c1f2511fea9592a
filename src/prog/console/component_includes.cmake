# Keeps the console's components layered. Fails when
#  - a file outside shell/ (tests included) includes the main window's
#    header: pages reach the window through core/main_console.h;
#  - the components' includes of each other form a circle.
# A component is a folder of the console with a CMakeLists.txt of its own;
# its product sources are the files directly in it, not its tests.
# Run as: cmake -DCONSOLE_DIR=<the console's source folder> -P this file.
cmake_policy(SET CMP0057 NEW)
set(not_components bench fuzz testing settings_blocks)
file(GLOB entries RELATIVE ${CONSOLE_DIR} ${CONSOLE_DIR}/*)
set(components)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CONSOLE_DIR}/${entry} AND EXISTS ${CONSOLE_DIR}/${entry}/CMakeLists.txt
       AND NOT entry IN_LIST not_components)
        list(APPEND components ${entry})
    endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${CONSOLE_DIR} ${CONSOLE_DIR}/*.h ${CONSOLE_DIR}/*.cpp)
set(window_header_users)
foreach(source IN LISTS sources)
    if(source MATCHES "^shell/")
        continue()
    endif()
    file(STRINGS ${CONSOLE_DIR}/${source} includes REGEX "^#include \"console/shell/hv_console\\.h\"")
    if(includes)
        list(APPEND window_header_users ${source})
    endif()
endforeach()
if(window_header_users)
    list(JOIN window_header_users " " named)
    message(FATAL_ERROR "include the main window's header outside shell/: ${named}")
endif()

# uses_<component>: the other components its product sources include, each
# entry "<used component>|<file> -> <header>" for the report; users_<component>:
# the components that include it, each entry "<user>|".
foreach(component IN LISTS components)
    set(uses_${component})
    set(users_${component})
endforeach()
foreach(component IN LISTS components)
    file(GLOB own RELATIVE ${CONSOLE_DIR} ${CONSOLE_DIR}/${component}/*.h ${CONSOLE_DIR}/${component}/*.cpp)
    foreach(source IN LISTS own)
        file(STRINGS ${CONSOLE_DIR}/${source} includes REGEX "^#include \"console/[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "console/([a-z_]+)/([^\"]+)" header ${line})
            set(used ${CMAKE_MATCH_1})
            if(NOT used STREQUAL component AND used IN_LIST components)
                list(APPEND uses_${component} "${used}|${source} -> ${header}")
                list(APPEND users_${used} "${component}|")
            endif()
        endforeach()
    endforeach()
endforeach()

# Takes away from `remaining`, round by round, the components none of whose
# `<edges>_<component>` entries leads to a component still there.
function(take_away_free remaining_var edges)
    set(remaining ${${remaining_var}})
    set(progress TRUE)
    while(remaining AND progress)
        set(progress FALSE)
        set(next)
        foreach(component IN LISTS remaining)
            set(tied FALSE)
            foreach(edge IN LISTS ${edges}_${component})
                string(REGEX REPLACE "\\|.*" "" other "${edge}")
                if(other IN_LIST remaining)
                    set(tied TRUE)
                endif()
            endforeach()
            if(tied)
                list(APPEND next ${component})
            else()
                set(progress TRUE)
            endif()
        endforeach()
        set(remaining ${next})
    endwhile()
    set(${remaining_var} ${remaining} PARENT_SCOPE)
endfunction()

# What uses nothing left, and what nothing left uses, lies on no circle;
# what stays after both lies on one, and the report names its includes.
set(remaining ${components})
take_away_free(remaining uses)
take_away_free(remaining users)
if(remaining)
    # One include per pair of components is enough to find the circle.
    set(report)
    foreach(component IN LISTS remaining)
        set(named)
        foreach(use IN LISTS uses_${component})
            string(REGEX REPLACE "\\|.*" "" used "${use}")
            string(REGEX REPLACE "^[^|]*\\|" "" where "${use}")
            if(used IN_LIST remaining AND NOT used IN_LIST named)
                list(APPEND named ${used})
                string(APPEND report "\n  ${component} -> ${used}: ${where}")
            endif()
        endforeach()
    endforeach()
    message(FATAL_ERROR "the console's components include each other in a circle:${report}")
endif()
