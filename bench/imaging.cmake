# One full card side through the imaging pipeline, against copying the page.
zephra_bench(imaging_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp LIBS zephra_render)
target_include_directories(imaging_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
