# Language modules of the configuration demo (French and US English).
marvane_add_resource_module(DemoLang040C.dll ${CMAKE_CURRENT_LIST_DIR}/demo_config_res/fr/demo.rc)
set(_demo_fr ${MARVANE_RESOURCE_MODULE_TARGET})
marvane_add_resource_module(DemoLang0409.dll ${CMAKE_CURRENT_LIST_DIR}/demo_config_res/en/demo.rc)
set(_demo_en ${MARVANE_RESOURCE_MODULE_TARGET})
add_dependencies(marvane_demo ${_demo_fr} ${_demo_en})
target_compile_definitions(marvane_demo PRIVATE
    MARVANE_DEMO_LANG_040C="$<TARGET_FILE:${_demo_fr}>"
    MARVANE_DEMO_LANG_0409="$<TARGET_FILE:${_demo_en}>")
