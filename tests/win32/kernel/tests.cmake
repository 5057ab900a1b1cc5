# A separate process that holds a named mutex, for the cross-process name tests.
add_executable(sync_name_holder ${CMAKE_CURRENT_LIST_DIR}/helpers/sync_name_holder.cpp)
target_link_libraries(sync_name_holder PRIVATE Marvane::Marvane)
add_dependencies(test_win32_kernel sync_name_holder)
target_compile_definitions(test_win32_kernel PRIVATE
    SYNC_NAME_HOLDER="$<TARGET_FILE:sync_name_holder>")
