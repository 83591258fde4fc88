zephra_test(tools_inspect_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_builder.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/damage_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/command_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sha256_test.cpp
    LIBS zephra_inspect)
# The command tests run the built tool as a process.
target_compile_definitions(tools_inspect_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>")
add_dependencies(tools_inspect_test zephra)
