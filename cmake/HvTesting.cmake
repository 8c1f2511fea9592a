# Test helpers shared by every component.
#
#   hv_add_gtest(NAME name SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...])
#
# builds one GoogleTest program and registers each of its cases with CTest,
# each with a time-out so that a deadlock fails instead of hanging the run.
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
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${HV_TEST_TIMEOUT})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 30
        PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
