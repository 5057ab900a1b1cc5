# The viewer from the pick of a folder of 10,000 pictures to its first shown picture, next to the
# library's bare search of the same folder.
if(TARGET marvane_viewer_code)
    add_executable(marvane_bench_viewer ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp
        $<TARGET_OBJECTS:marvane_viewer_code>)
    target_link_libraries(marvane_bench_viewer PRIVATE marvane_viewer_code benchmark::benchmark)
    marvane_add_resources(marvane_bench_viewer ${MARVANE_VIEWER_RC}
        INCLUDE_DIRECTORIES ${MARVANE_VIEWER_RC_DIRS})
endif()
