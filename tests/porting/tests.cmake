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

# Programs that use the framework's entry, run by test_porting.
add_executable(porting_entry_app ${CMAKE_CURRENT_LIST_DIR}/entry/entry_app.cpp)
target_link_libraries(porting_entry_app PRIVATE Marvane::Main)
add_executable(porting_winmain_app ${CMAKE_CURRENT_LIST_DIR}/entry/winmain_app.cpp)
target_link_libraries(porting_winmain_app PRIVATE Marvane::Main)
add_dependencies(test_porting porting_entry_app porting_winmain_app)
target_compile_definitions(test_porting PRIVATE
    PORTING_ENTRY_APP="$<TARGET_FILE:porting_entry_app>"
    PORTING_WINMAIN_APP="$<TARGET_FILE:porting_winmain_app>")
