# Whole cards printed with the zephra tool, compared with the golden streams
# kept here: the SHA-256 of the bytes, and the stream read back as text (with
# each panel's SHA-256) so a change shows as a reviewable diff that names the
# panel. regenerate.sh rewrites them.
zephra_test(golden_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/golden_test.cpp LIBS zephra_inspect zephra_common)
target_compile_definitions(golden_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>"
                                               ZEPHRA_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}")
add_dependencies(golden_test zephra zephraq7 zpfile zephr7ui)
