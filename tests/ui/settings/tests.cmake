# The settings user interface's About box, Status Monitor dialog, monitor
# link and bitmap files, run on the window system.
zephra_test(ui_settings_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/about_box_test.cpp
    LIBS zephra_ui_settings zephra_ui zephra_ui_resources zephra_kernel zephra_user zephra_spooler)
