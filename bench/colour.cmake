# The colour steps of a side one by one, in their vector and portable forms.
zephra_bench(colour_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_bench.cpp LIBS zephra_render)
target_include_directories(colour_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
