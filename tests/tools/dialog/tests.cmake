# zephra dialog and zephra-monitor, run as programs.
zephra_test(tools_dialog_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp
    LIBS zephra_user zephra_spooler zephra_base)
target_compile_definitions(tools_dialog_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>"
                                                     ZEPHRA_MONITOR="$<TARGET_FILE:zephra-monitor>")
add_dependencies(tools_dialog_test zephra zephra-monitor zephraq7 zpfile zephr7ui)
