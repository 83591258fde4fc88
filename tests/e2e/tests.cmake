# Printer-wide settings reaching the printed card, through the tools a user
# runs: zephra printer set-data, zephra print, and the stream read back.
zephra_test(e2e_printer_settings_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/printer_settings_test.cpp
    LIBS zephra_inspect)
target_compile_definitions(e2e_printer_settings_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>")
add_dependencies(e2e_printer_settings_test zephra zephraq7 zpfile zephr7ui)
