pkg_check_modules(WEB_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
zephra_test(web_front_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/front_test.cpp
    LIBS zephra_web_front PkgConfig::WEB_TEST_HTTPLIB)
# The window source on a real dialog (the browser tests' template).
zephra_test(web_source_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/source_test.cpp
    LIBS zephra_web_front zephra_user zephra_kernel web_test_resources
         nlohmann_json::nlohmann_json)
