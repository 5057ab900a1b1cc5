# Resource module of the owner-drawn buttons demo (bitmaps and an icon).
marvane_add_resource_module(DemoButtons.dll ${CMAKE_CURRENT_LIST_DIR}/demo_buttons_res)
add_dependencies(marvane_demo ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(marvane_demo PRIVATE
    MARVANE_DEMO_BUTTONS_RES="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
