# A file-access module that lacks one of its five names.
add_library(zpfile_incomplete MODULE ${CMAKE_CURRENT_LIST_DIR}/zpfile_incomplete.cpp)
target_include_directories(zpfile_incomplete PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
set_target_properties(zpfile_incomplete PROPERTIES PREFIX "" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules CXX_VISIBILITY_PRESET hidden)

zephra_test(render_entry_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/enable_test.cpp ${CMAKE_CURRENT_LIST_DIR}/file_module_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/caller_size_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/zpfile_read_test.cpp
    LIBS zephra_render zephra_engine zephra_spooler)
target_compile_definitions(render_entry_test PRIVATE
    ZEPHRA_TEST_MODULE_DIR="${CMAKE_BINARY_DIR}/test-modules")
add_dependencies(render_entry_test zpfile_incomplete zephraq7 zpfile)
