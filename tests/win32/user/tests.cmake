# The dialog tests' resource module, built from its resource script.
marvane_add_resource_module(DialogRes.dll ${CMAKE_CURRENT_LIST_DIR}/res_dlg/dialogs.rc)
add_dependencies(test_win32_user ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_win32_user PRIVATE
    MARVANE_TEST_DIALOG_MODULE="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
