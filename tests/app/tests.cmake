# A separate process that asks whether it is the first instance, for the single-instance tests.
add_executable(instance_probe ${CMAKE_CURRENT_LIST_DIR}/helpers/instance_probe.cpp)
target_link_libraries(instance_probe PRIVATE Marvane::Marvane)
add_dependencies(test_app instance_probe)
target_compile_definitions(test_app PRIVATE INSTANCE_PROBE="$<TARGET_FILE:instance_probe>")
