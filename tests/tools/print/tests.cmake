# zephra print: job files, batches and stripe texts in the test itself, and
# the tool end to end on the examples.
zephra_test(tools_print_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/job_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/image_fit_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cards_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stripe_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/jobs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/batch_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/preview_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/command_errors_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stream_print_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/batch_pictures_test.cpp
    LIBS zephra_jobs zephra_inspect zephra_common nlohmann_json::nlohmann_json)
target_include_directories(tools_print_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
target_compile_definitions(tools_print_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>")
add_dependencies(tools_print_test zephra zephraq7 zpfile zephr7ui)
