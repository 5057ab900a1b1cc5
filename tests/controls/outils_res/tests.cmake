# Resource module of the tool, static, group box and graph tests.
marvane_add_resource_module(ControlsOutilsRes.dll ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(test_controls ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_controls PRIVATE
    MARVANE_OUTILS_RES="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
