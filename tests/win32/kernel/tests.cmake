# The language module of the resource tests, once from its resource script and once from the
# same resources written as a manifest folder; and the bitmap 129 drawer.
marvane_add_resource_module(Res040C.dll ${CMAKE_CURRENT_LIST_DIR}/res_lang/lang.rc)
set(_res_rc ${MARVANE_RESOURCE_MODULE_TARGET})
marvane_add_resource_module(ResManifest040C.dll ${CMAKE_CURRENT_LIST_DIR}/res_manifest)
set(_res_manifest ${MARVANE_RESOURCE_MODULE_TARGET})
add_executable(gen_bitmap129 ${PROJECT_SOURCE_DIR}/res/gen_bitmap129.cpp)
add_dependencies(test_win32_kernel ${_res_rc} ${_res_manifest} gen_bitmap129)
target_compile_definitions(test_win32_kernel PRIVATE
    MARVANE_TEST_RESOURCE_MODULE="$<TARGET_FILE:${_res_rc}>"
    MARVANE_TEST_MANIFEST_MODULE="$<TARGET_FILE:${_res_manifest}>"
    MARVANE_TEST_GEN_BITMAP129="$<TARGET_FILE:gen_bitmap129>")

# A separate process that holds a named mutex, for the cross-process name tests.
add_executable(sync_name_holder ${CMAKE_CURRENT_LIST_DIR}/helpers/sync_name_holder.cpp)
target_link_libraries(sync_name_holder PRIVATE Marvane::Marvane)
add_dependencies(test_win32_kernel sync_name_holder)
target_compile_definitions(test_win32_kernel PRIVATE
    SYNC_NAME_HOLDER="$<TARGET_FILE:sync_name_holder>")

# The module the DLL search tests copy into their folders.
add_library(dll_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/helpers/dll_probe.cpp)
set_target_properties(dll_probe PROPERTIES NO_SONAME ON)
add_dependencies(test_win32_kernel dll_probe)
target_compile_definitions(test_win32_kernel PRIVATE
    MARVANE_TEST_DLL_PROBE="$<TARGET_FILE:dll_probe>")
