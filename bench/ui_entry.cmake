zephra_bench(ui_entry_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_entry_bench.cpp
    LIBS zephra_ui zephra_ui_resources zephra_kernel zephra_user zephra_spooler)
