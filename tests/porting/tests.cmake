# The generated-style application, built through the installed package and driven headless.
set(MARVANE_PORTING_FLAGS "")
if(MARVANE_SANITIZE)
    set(MARVANE_PORTING_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
add_test(NAME porting.generated_app
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/porting_test.sh ${PROJECT_BINARY_DIR}
        ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CXX_COMPILER} "${MARVANE_PORTING_FLAGS}")
set_tests_properties(porting.generated_app PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1")
