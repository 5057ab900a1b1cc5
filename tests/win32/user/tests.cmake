# The dialog tests' resource module, built from its resource script.
marvane_add_resource_module(DialogRes.dll ${CMAKE_CURRENT_LIST_DIR}/res_dlg/dialogs.rc)
add_dependencies(test_win32_user ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_win32_user PRIVATE
    MARVANE_TEST_DIALOG_MODULE="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
# The resource module of the menu tests, built from its resource script.
marvane_add_resource_module(MenuRes.dll ${CMAKE_CURRENT_LIST_DIR}/res_menu/menus.rc)
add_dependencies(test_win32_user ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_win32_user PRIVATE
    MARVANE_MENU_RESOURCE_MODULE="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
