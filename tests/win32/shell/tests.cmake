# A resource module with icons, for the notification-area tests.
marvane_add_resource_module(NotifyIcons.dll ${CMAKE_CURRENT_LIST_DIR}/res_icons)
add_dependencies(test_win32_shell ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_win32_shell PRIVATE
    MARVANE_TEST_ICON_MODULE="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
