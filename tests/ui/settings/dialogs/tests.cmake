# The settings dialogs of the loaded interface module, worked through the
# window system's host API, and the colour chooser of the platform's
# common dialog library.
zephra_test(ui_dialogs_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_harness.cpp
            ${CMAKE_CURRENT_LIST_DIR}/overcoat_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/black_resin_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/colour_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/encoder_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tool_test.cpp
    LIBS zephra_dialog_hosting zephra_tool_core zephra_inspect zephra_user zephra_common
         zephra_kernel zephra_spooler zephra_base)
add_dependencies(ui_dialogs_test zephr7ui zephraq7 zpfile comdlg32 zephra)
