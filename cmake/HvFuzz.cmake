# libFuzzer targets. libFuzzer needs clang while the project builds with gcc,
# so a fuzz target is built by a custom command that runs clang++ on its
# sources directly, with its own sanitizers. Without a working clang++ and
# libFuzzer runtime the targets are skipped and the gcc build is unchanged.
#
#   hv_add_fuzz_target(NAME name SOURCES ... [INCLUDES dir ...]
#                      [SEEDS dir] [SECONDS n])
#
# builds `name` and registers a CTest test (label "fuzz") that runs it for
# SECONDS (default 20) over a working corpus in the build folder, seeded
# from SEEDS.
option(HV_FUZZ "Build the libFuzzer targets when clang++ can" ON)

if(HV_FUZZ AND NOT DEFINED HV_FUZZ_WORKS)
    find_program(HV_FUZZ_CXX NAMES clang++ clang++-14)
    set(works FALSE)
    if(HV_FUZZ_CXX)
        set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/hv_fuzz_probe)
        file(WRITE ${probe_dir}/probe.cpp
            "#include <cstddef>\n#include <cstdint>\n"
            "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
        execute_process(
            COMMAND ${HV_FUZZ_CXX} -fsanitize=fuzzer,address ${probe_dir}/probe.cpp -o ${probe_dir}/probe
            RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
        if(probe_result EQUAL 0)
            set(works TRUE)
        endif()
    endif()
    set(HV_FUZZ_WORKS ${works} CACHE INTERNAL "clang++ can build libFuzzer targets")
    if(NOT works)
        message(STATUS "Fuzz targets skipped: no clang++ with libFuzzer (packages clang, libclang-rt-14-dev)")
    endif()
endif()

function(hv_add_fuzz_target)
    if(NOT HV_FUZZ OR NOT HV_FUZZ_WORKS)
        return()
    endif()
    cmake_parse_arguments(F "" "NAME;SEEDS;SECONDS" "SOURCES;INCLUDES" ${ARGN})
    if(NOT F_SECONDS)
        set(F_SECONDS 20)
    endif()
    # Not beside the target's own name: Ninja would see two rules for one path.
    set(output ${CMAKE_CURRENT_BINARY_DIR}/bin/${F_NAME})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bin)
    set(sources "")
    set(depends "")
    foreach(source IN LISTS F_SOURCES)
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND sources ${path})
        list(APPEND depends ${path})
    endforeach()
    set(includes "")
    foreach(dir IN LISTS F_INCLUDES)
        get_filename_component(path ${dir} ABSOLUTE)
        list(APPEND includes -I${path})
        file(GLOB headers ${path}/*.h)
        list(APPEND depends ${headers})
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${HV_FUZZ_CXX} -std=c++20 -g -O1 -Wall -Wextra
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                ${includes} ${sources} -o ${output}
        DEPENDS ${depends}
        COMMENT "Building fuzz target ${F_NAME} with clang++"
        COMMAND_EXPAND_LISTS VERBATIM)
    add_custom_target(${F_NAME} ALL DEPENDS ${output})

    if(HV_BUILD_TESTS)
        # libFuzzer adds what it finds to the first folder: keep that one in the build tree.
        set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
        file(MAKE_DIRECTORY ${corpus})
        set(seeds "")
        if(F_SEEDS)
            get_filename_component(seeds ${F_SEEDS} ABSOLUTE)
        endif()
        add_test(NAME ${F_NAME}
                 COMMAND ${output} -max_total_time=${F_SECONDS} -print_final_stats=1 ${corpus} ${seeds})
        math(EXPR timeout "${F_SECONDS} + 60")
        set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
    endif()
endfunction()
