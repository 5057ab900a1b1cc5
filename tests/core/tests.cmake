# A program that loads the library at run time without being linked to it.
add_executable(marvane_load_probe ${CMAKE_CURRENT_LIST_DIR}/probe/load_probe.cpp)
target_link_libraries(marvane_load_probe PRIVATE ${CMAKE_DL_LIBS})
if(TARGET test_core)
    add_dependencies(test_core marvane_load_probe)
    target_compile_definitions(test_core PRIVATE
        MARVANE_LOAD_PROBE="$<TARGET_FILE:marvane_load_probe>")
endif()
