# Fuzz targets, in the HV_FUZZ configuration only (see the top-level file).
#
#   hv_add_fuzzer(NAME name SOURCES ... LIBS ... [SEEDS program-target] [SECONDS n])
#
# builds a libFuzzer program of the target's own sources, linked with the
# library targets it fuzzes (compiled instrumented in this configuration),
# and registers a bounded CTest run of it that fails on any crash or
# sanitizer report. With SEEDS, that program is first run with the corpus
# folder as its argument to write valid inputs. Call it, and add the fuzz
# folders, only under if(HV_FUZZ): the normal builds hold no fuzz targets.
set(HV_FUZZ_SECONDS 20 CACHE STRING "Run time of each fuzz test in CTest, in seconds")

if(HV_FUZZ)
    # The fuzz tests register even when the unit tests are off.
    enable_testing()
    # Every fuzz target and the seeds program it runs first.
    add_custom_target(hv_fuzz_targets)
endif()

function(hv_add_fuzzer)
    if(NOT HV_FUZZ)
        message(FATAL_ERROR "hv_add_fuzzer outside the HV_FUZZ configuration: guard the call with if(HV_FUZZ)")
    endif()
    cmake_parse_arguments(F "" "NAME;SECONDS;SEEDS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_SECONDS)
        set(F_SECONDS ${HV_FUZZ_SECONDS})
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_dependencies(hv_fuzz_targets ${F_NAME})
    if(F_SEEDS)
        add_dependencies(hv_fuzz_targets ${F_SEEDS})
    endif()

    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
    add_test(NAME ${F_NAME}_corpus
             COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && { [ -z \"$2\" ] || exec \"$2\" \"$1\"; }"
                     sh ${corpus} $<$<BOOL:${F_SEEDS}>:$<TARGET_FILE:${F_SEEDS}>>)
    set_tests_properties(${F_NAME}_corpus PROPERTIES FIXTURES_SETUP ${F_NAME}_corpus TIMEOUT 60 LABELS fuzz)
    math(EXPR limit "${F_SECONDS} + 120")
    add_test(NAME ${F_NAME}
             COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 ${corpus})
    set_tests_properties(${F_NAME} PROPERTIES FIXTURES_REQUIRED ${F_NAME}_corpus TIMEOUT ${limit} LABELS fuzz)
endfunction()
