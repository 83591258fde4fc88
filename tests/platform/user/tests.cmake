# The window system, driven through its host API.
zephra_resources(user_test_resources SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/test.rc
                 FILES ${CMAKE_CURRENT_LIST_DIR}/square.bmp)
zephra_test(user_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
    LIBS zephra_user zephra_kernel user_test_resources)
