# The browser tests: Debian's Chromium driven by the locked playwright-core
# (./dev setup installs both). The front is tested on a dialog of its own;
# the driver's sheets and dialogs in their own files.
zephra_resources(web_test_resources MODULE_CODE ui SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/host/controls.rc)
add_executable(web_test_host ${CMAKE_CURRENT_LIST_DIR}/host/web_test_host.cpp)
target_link_libraries(web_test_host PRIVATE zephra_web_front zephra_user zephra_kernel
                                            web_test_resources)
target_include_directories(web_test_host PRIVATE ${CMAKE_SOURCE_DIR}
                                                 ${CMAKE_SOURCE_DIR}/platform/include)

find_program(ZEPHRA_NODE node)
if(ZEPHRA_NODE AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/node_modules/playwright-core)
    add_test(NAME browser_front
             COMMAND ${ZEPHRA_NODE} ${CMAKE_CURRENT_LIST_DIR}/front.test.mjs
                     $<TARGET_FILE:web_test_host>)
    add_test(NAME browser_settings
             COMMAND ${ZEPHRA_NODE} ${CMAKE_CURRENT_LIST_DIR}/settings.test.mjs
                     $<TARGET_FILE:zephra>)
    set_tests_properties(browser_front browser_settings PROPERTIES TIMEOUT 180
        ENVIRONMENT "ZEPHRA_ARTEFACTS=${CMAKE_BINARY_DIR}/browser-artefacts")
else()
    message(WARNING "node or tests/browser/node_modules missing: run ./dev setup for the browser tests")
endif()
