# The include and link rule, each fault it must stop tried on a tree of its
# own (see include_rule.cmake).
foreach(case platform-base ui-module stream-reader climbing library-header unknown-folder
             missing-header package-not-used unlisted-source undeclared-link render-uses-ui
             made-without-its-line allowed)
    add_test(NAME include_rule.${case}
             COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
                     -DWORK=${CMAKE_BINARY_DIR}/include_rule/${case} -DCASE=${case} -P
                     ${CMAKE_CURRENT_LIST_DIR}/include_rule.cmake)
endforeach()
