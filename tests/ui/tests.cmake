# The interface module's entry points, linked as a library, and the built
# module loaded as the platform loads it.
zephra_test(ui_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/capabilities_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/printer_event_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fpp_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sheet_data_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/document_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/output_layout_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tool_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/curve_list_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/session_fault_test.cpp
    LIBS zephra_ui zephra_ui_resources zephra_kernel zephra_user zephra_spooler)
add_dependencies(ui_test zephr7ui zephraq7 zpfile zephra)
