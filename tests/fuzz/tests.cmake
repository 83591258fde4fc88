# Fuzzers of every parser of outside input. Each is one source file
# tests/fuzz/<name>_fuzz.cpp defining LLVMFuzzerTestOneInput, a seed corpus
# in tests/fuzz/corpus/<name>/, and one zephra_fuzzer line below. With
# ZEPHRA_FUZZ (a clang build, `./dev fuzz`) each links libFuzzer; otherwise
# it links a replay main, and a test runs it over its corpus.
set(ZEPHRA_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
endif()
function(zephra_fuzzer name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    set(target fuzz_${name})
    add_executable(${target} ${ZEPHRA_FUZZ_DIR}/${name}_fuzz.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}
                                                 ${CMAKE_SOURCE_DIR}/platform/include)
    if(ZEPHRA_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${target} PRIVATE ${ZEPHRA_FUZZ_DIR}/replay_main.cpp)
    endif()
    add_dependencies(fuzzers ${target})
    if(ZEPHRA_FUZZ)
        set(replay -runs=0)
    endif()
    add_test(NAME fuzz_corpus_${name} COMMAND ${target} ${replay} ${ZEPHRA_FUZZ_DIR}/corpus/${name})
    set_tests_properties(fuzz_corpus_${name} PROPERTIES TIMEOUT 120)
endfunction()

zephra_fuzzer(devmode LIBS zephra_common)
zephra_fuzzer(curve_file LIBS zephra_common)
zephra_fuzzer(profile LIBS zephra_kernel zephra_base)
zephra_fuzzer(stream LIBS zephra_inspect)
zephra_fuzzer(job_file LIBS zephra_jobs)
zephra_fuzzer(image LIBS zephra_front)
zephra_fuzzer(cups_raster LIBS zephra_cups zephra_front)
