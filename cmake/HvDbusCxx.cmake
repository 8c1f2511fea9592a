# dbus-c++ code generated at build time from an interface description.
#
#   hv_dbuscxx_generate(XML file PROXY out.h)      # or ADAPTOR out.h
#
# Argument names such as "display-id" are kept in the description (they are
# what Introspect shows) and turned into C++ names ("display_id") for the
# generator only.
find_program(HV_DBUSXX_XML2CPP dbusxx-xml2cpp REQUIRED)

function(hv_dbuscxx_generate)
    cmake_parse_arguments(G "" "XML;PROXY;ADAPTOR" "" ${ARGN})
    get_filename_component(stem ${G_XML} NAME_WLE)
    set(cxx_names ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cxxnames.xml)
    if(G_PROXY)
        set(output ${G_PROXY})
        set(kind --proxy)
    else()
        set(output ${G_ADAPTOR})
        set(kind --adaptor)
    endif()
    # The generator makes its include guard of the output's path: run it in
    # the output's folder with the bare file name, so that the header is the
    # same in every checkout and the compiler cache can reuse what includes it.
    get_filename_component(output_dir ${output} DIRECTORY)
    get_filename_component(output_name ${output} NAME)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DIN=${G_XML} -DOUT=${cxx_names} -P ${HV_DBUSCXX_NAMES_SCRIPT}
        COMMAND ${HV_DBUSXX_XML2CPP} ${cxx_names} ${kind}=${output_name}
        WORKING_DIRECTORY ${output_dir}
        DEPENDS ${G_XML} ${HV_DBUSCXX_NAMES_SCRIPT}
        COMMENT "dbus-c++ code from ${G_XML}")
endfunction()

set(HV_DBUSCXX_NAMES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dbuscxx_names.cmake)
