# The string table of the task dialog tests, in a resource module built from its script.
marvane_add_resource_module(TaskDialogRes.dll ${CMAKE_CURRENT_LIST_DIR}/res_tdlg/taskdialog.rc)
add_dependencies(test_win32_controls ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_win32_controls PRIVATE
    MARVANE_TASKDIALOG_MODULE="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
