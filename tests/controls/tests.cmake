# Resource module of the owner-drawn control tests: description strings, bitmaps and icons.
marvane_add_resource_module(ControlsTestRes.dll ${CMAKE_CURRENT_LIST_DIR}/res)
add_dependencies(test_controls ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_controls PRIVATE
    MARVANE_CONTROLS_RES="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
