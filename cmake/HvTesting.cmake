# Test helpers shared by every component.
#
#   hv_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...]
#                [RESOURCE_LOCK name])
#
# builds one GoogleTest program and registers each of its cases with CTest,
# each with a time-out so that a deadlock fails instead of hanging the run.
# A program labelled "threads" also joins hv_thread_tests, the programs that
# scripts/test runs again under ThreadSanitizer.
# Cases that share a RESOURCE_LOCK never run at the same time: the heaviest
# end-to-end runs hold one so that, on a small machine, they do not starve
# each other past their bounds.
if(HV_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

set(HV_TEST_TIMEOUT 60 CACHE STRING "Default CTest time-out of one test case, in seconds")

function(hv_add_gtest)
    if(NOT HV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${HV_TEST_TIMEOUT})
    endif()
    set(extra_properties)
    if(T_RESOURCE_LOCK)
        set(extra_properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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
endfunction()

#   hv_add_fuzzer(NAME name SOURCES ... [INCLUDES dir ...] [LINK arg ...]
#                 [SEEDS program-target] [SECONDS n])
#
# builds a libFuzzer target with clang++ (the main build is gcc, whose
# objects cannot join a clang fuzzer: the sources, with everything they
# need, are compiled again here) and registers a bounded CTest run of it
# that fails on any crash or sanitizer report. With SEEDS, that program is
# first run with the corpus folder as its argument to write valid inputs.
find_program(HV_CLANGXX NAMES clang++ clang++-14)
set(HV_FUZZ_SECONDS 20 CACHE STRING "Run time of each fuzz test in CTest, in seconds")
option(HV_BUILD_FUZZ "Build the fuzz targets (a second, clang-built copy of their sources)" ON)

function(hv_add_fuzzer)
    if(NOT HV_BUILD_TESTS)
        return()
    endif()
    if(NOT HV_BUILD_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "NAME;SECONDS;SEEDS" "SOURCES;INCLUDES;LINK" ${ARGN})
    if(NOT HV_CLANGXX)
        message(WARNING "clang++ not found: fuzz target ${F_NAME} is not built")
        return()
    endif()
    if(NOT F_SECONDS)
        set(F_SECONDS ${HV_FUZZ_SECONDS})
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME})
    list(TRANSFORM F_INCLUDES PREPEND -I OUTPUT_VARIABLE include_flags)
    set(sources)
    foreach(source ${F_SOURCES})
        get_filename_component(absolute ${source} ABSOLUTE)
        list(APPEND sources ${absolute})
    endforeach()
    add_custom_command(OUTPUT ${out}
        COMMAND ${HV_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -fno-sanitize-recover=undefined ${include_flags} ${sources} ${F_LINK}
                -MD -MF ${out}.d -o ${out}
        DEPENDS ${sources}
        DEPFILE ${out}.d
        COMMENT "Building fuzz target ${F_NAME} with clang"
        COMMAND_EXPAND_LISTS VERBATIM)
    add_custom_target(${F_NAME}_build ALL DEPENDS ${out})

    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
    add_test(NAME ${F_NAME}_corpus
             COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && { [ -z \"$2\" ] || exec \"$2\" \"$1\"; }"
                     sh ${corpus} $<$<BOOL:${F_SEEDS}>:$<TARGET_FILE:${F_SEEDS}>>)
    set_tests_properties(${F_NAME}_corpus PROPERTIES FIXTURES_SETUP ${F_NAME}_corpus TIMEOUT 60)
    math(EXPR limit "${F_SECONDS} + 120")
    add_test(NAME ${F_NAME}
             COMMAND ${out} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 ${corpus})
    set_tests_properties(${F_NAME} PROPERTIES FIXTURES_REQUIRED ${F_NAME}_corpus TIMEOUT ${limit} LABELS fuzz)
endfunction()
