# The spooler's user-mode calls and the registry layer. The writer program
# is run twice at once by the concurrency test.
add_executable(winspool_data_writer ${CMAKE_CURRENT_LIST_DIR}/data_writer.cpp)
target_link_libraries(winspool_data_writer PRIVATE zephra_spooler)
zephra_test(winspool_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/winspool_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
    LIBS zephra_spooler zephra_kernel)
target_compile_definitions(winspool_test PRIVATE
    ZEPHRA_DATA_WRITER="$<TARGET_FILE:winspool_data_writer>")
add_dependencies(winspool_test winspool_data_writer)
