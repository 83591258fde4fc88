# The run-length code of panel lines alone, vector and portable forms,
# against copying the same bytes.
zephra_bench(run_length_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_length_bench.cpp LIBS zephra_render)
target_include_directories(run_length_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
