# Test helpers shared by every component.
#
#   hv_add_gtest(NAME name SOURCES ... [LIBS ...] [INCLUDES dir ...]
#                [DEPENDS target ...] [DEFINITIONS def ...]
#                [TREE_PATHS NAME=path ...] [QT] [ASAN]
#                [TIMEOUT seconds] [LABELS ...] [RESOURCE_LOCK name])
#
# builds one GoogleTest program and registers each of its cases with CTest,
# each with a time-out so that a deadlock fails instead of hanging the run.
# INCLUDES and DEFINITIONS are the program's own; TREE_PATHS are its paths in
# the build or source tree, through hv_tree_path_definitions below. DEPENDS
# names the programs and modules its cases start, so building the test builds
# them too. QT is for a test of Qt code: it links QtWidgets, QtTest and the
# sanitizers' notes about Qt's own allocations and locks, and takes the Qt
# precompiled header.
# ASAN runs the program under AddressSanitizer in every build, for tests that
# compile the code they check into themselves so that it carries the checks.
# A program labelled "threads" also joins hv_thread_tests, the programs that
# scripts/test runs again under ThreadSanitizer; one not labelled
# "integration" joins hv_unit_tests, the programs its plain stage runs.
# Cases that share a RESOURCE_LOCK never run at the same time: the heaviest
# end-to-end runs hold one so that, on a small machine, they do not starve
# each other past their bounds.
#
#   hv_tree_path_definitions(target PRIVATE|PUBLIC|INTERFACE NAME=path ...)
#
# defines each NAME as its path (absolute, in the build or source tree, or a
# generator expression such as $<TARGET_FILE:hvgl>) relative to the top of
# the build folder, and links hvtest_buildtree, whose
# hvtest::BuildTreePath(NAME) makes it absolute again at run time. An
# absolute path in a definition would make the compilation differ in every
# checkout, and the compiler cache would miss it in each new clone.
if(HV_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

set(HV_TEST_TIMEOUT 60 CACHE STRING "Default CTest time-out of one test case, in seconds")
option(HV_TEST_PCH "Compile test programs with the shared precompiled headers" ON)
add_custom_target(hv_unit_tests)

# Test programs are not optimised: the code under test keeps the build's own
# flags, and a test's long bodies of assertions compile in about half the
# time. Line tables stay for the sanitizers' reports. Every test program is
# position-independent as Qt asks of its users, so that one precompiled
# header serves tests with and without Qt.
function(hv_test_compile_options target)
    target_compile_options(${target} PRIVATE -O0 -g1 -fPIC)
endfunction()

# Takes the precompiled header of `donor` (tests/support/pch) for `target`.
# The donors have C++ headers only: a program with C sources goes without.
function(hv_use_test_pch target donor)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(HV_TEST_PCH AND NOT sources)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
endfunction()

function(hv_tree_path_definitions target scope)
    foreach(pair IN LISTS ARGN)
        if(NOT pair MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=(.+)$")
            message(FATAL_ERROR "hv_tree_path_definitions(${target}): \"${pair}\" is not NAME=path")
        endif()
        target_compile_definitions(${target} ${scope}
                                   "${CMAKE_MATCH_1}=\"$<PATH:RELATIVE_PATH,${CMAKE_MATCH_2},${CMAKE_BINARY_DIR}>\"")
    endforeach()
    target_link_libraries(${target} ${scope} hvtest_buildtree)
endfunction()

function(hv_add_gtest)
    if(NOT HV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "QT;ASAN" "NAME;TIMEOUT;RESOURCE_LOCK"
                          "SOURCES;LIBS;LABELS;INCLUDES;DEPENDS;DEFINITIONS;TREE_PATHS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${HV_TEST_TIMEOUT})
    endif()
    set(extra_properties)
    if(T_RESOURCE_LOCK)
        set(extra_properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    hv_test_compile_options(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
    if(T_TREE_PATHS)
        hv_tree_path_definitions(${T_NAME} PRIVATE ${T_TREE_PATHS})
    endif()
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    if(T_ASAN AND NOT HV_SANITIZE)
        # The shared precompiled headers are built without the sanitizer.
        target_compile_options(${T_NAME} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
        target_link_options(${T_NAME} PRIVATE -fsanitize=address)
    elseif(T_QT)
        hv_use_test_pch(${T_NAME} hvtest_pch_qt)
    else()
        hv_use_test_pch(${T_NAME} hvtest_pch)
    endif()
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE Qt5::Widgets Qt5::Test hvtest_qt_suppressions)
    endif()
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 30
        PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ${extra_properties})
    # The discovered cases' properties arrive as one flat list, which keeps
    # only the first of several labels: a script run after the discovery
    # gives every case the whole list.
    list(LENGTH T_LABELS label_count)
    if(label_count GREATER 1)
        set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
        file(WRITE ${label_script}
             "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    endif()
    # scripts/test builds hv_thread_tests for its ThreadSanitizer stage.
    if("threads" IN_LIST T_LABELS)
        add_dependencies(hv_thread_tests ${T_NAME})
    endif()
    if(NOT "integration" IN_LIST T_LABELS)
        add_dependencies(hv_unit_tests ${T_NAME})
    endif()
endfunction()
