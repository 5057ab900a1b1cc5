# Resource module of the tool, static, group box and graph tests.
marvane_add_resource_module(ControlsOutilsRes.dll ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(test_controls ${MARVANE_RESOURCE_MODULE_TARGET})
target_compile_definitions(test_controls PRIVATE
    MARVANE_OUTILS_RES="$<TARGET_FILE:${MARVANE_RESOURCE_MODULE_TARGET}>")
# A program that uses the graph window class without making a graph object.
add_executable(marvane_graphe_probe ${CMAKE_CURRENT_LIST_DIR}/graphe_probe.cpp)
target_link_libraries(marvane_graphe_probe PRIVATE Marvane::Marvane)
add_dependencies(test_controls marvane_graphe_probe)
target_compile_definitions(test_controls PRIVATE
    MARVANE_GRAPHE_PROBE="$<TARGET_FILE:marvane_graphe_probe>")
