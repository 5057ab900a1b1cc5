# Installs the library into a temporary prefix and builds a consumer project against it.
set(MARVANE_CONSUMER_FLAGS "")
if(MARVANE_SANITIZE)
    set(MARVANE_CONSUMER_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
add_test(NAME install.consumer
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/consumer_test.sh ${PROJECT_BINARY_DIR}
        ${CMAKE_CURRENT_LIST_DIR}/consumer ${CMAKE_CXX_COMPILER} "${MARVANE_CONSUMER_FLAGS}")
set_tests_properties(install.consumer PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1")
