# The property sheets run for real: the interface module's entry points,
# trees and page through the property sheet library on the window system,
# driven by scripts; and the sheet commands of the built tool end to end.
zephra_test(ui_sheets_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_test.cpp ${CMAKE_CURRENT_LIST_DIR}/trees_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/page_test.cpp
            ${CMAKE_SOURCE_DIR}/tools/zephra/sheet_script.cpp
    LIBS zephra_ui zephra_ui_settings zephra_ui_resources zephra_cpsui zephra_script zephra_user
         zephra_kernel zephra_spooler)
add_dependencies(ui_sheets_test zephr7ui zephraq7 zpfile)

zephra_test(ui_sheets_tool_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_test.cpp
    LIBS zephra_common)
target_include_directories(ui_sheets_tool_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
target_compile_definitions(ui_sheets_tool_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>")
add_dependencies(ui_sheets_tool_test zephra zephraq7 zpfile zephr7ui)
