# Qt's code generators, run so that what they write is the same in every
# checkout: qdbusxml2cpp and rcc copy the paths they were given into comments
# of the code they write, and an absolute path there makes every checkout
# compile that code (and whatever includes it) anew instead of taking it from
# the compiler cache.
#
#   hv_qt_dbus_proxy(<sources-var> <description.xml> <basename>)
#       generates <basename>.h/.cpp, a QtDBus proxy class without namespace,
#       with its meta-object code, and appends the .cpp to <sources-var>.
#   hv_qt_resources(<sources-var> <file.qrc> NAME <name> [DEPENDS file ...])
#       compiles a resource collection; DEPENDS names the files it lists when
#       they are made by the build.

function(hv_qt_dbus_proxy sources_var xml basename)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${basename}.h)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${basename}.cpp)
    set(moc ${CMAKE_CURRENT_BINARY_DIR}/${basename}.moc)
    file(RELATIVE_PATH relative_xml ${CMAKE_CURRENT_BINARY_DIR} ${xml})
    add_custom_command(OUTPUT ${header} ${source}
        COMMAND Qt5::qdbusxml2cpp -N -m -p ${basename} ${relative_xml}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DEPENDS ${xml}
        VERBATIM)
    qt5_generate_moc(${header} ${moc})
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${moc} SKIP_AUTOMOC ON)
    set_source_files_properties(${header} PROPERTIES SKIP_AUTOMOC ON)
    set(${sources_var} ${${sources_var}} ${source} PARENT_SCOPE)
endfunction()

function(hv_qt_resources sources_var qrc)
    cmake_parse_arguments(R "" "NAME" "DEPENDS" ${ARGN})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/qrc_${R_NAME}.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DRCC=$<TARGET_FILE:Qt5::rcc> -DQRC=${qrc} -DNAME=${R_NAME} -DOUT=${output}
                -P ${PROJECT_SOURCE_DIR}/cmake/qt_rcc_stable.cmake
        DEPENDS ${qrc} ${R_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/qt_rcc_stable.cmake
        VERBATIM)
    set(${sources_var} ${${sources_var}} ${output} PARENT_SCOPE)
endfunction()
