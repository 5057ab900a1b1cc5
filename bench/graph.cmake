# Graph window: a full paint of four long curves against the bare polylines of its points.
add_executable(bench_graph ${CMAKE_CURRENT_LIST_DIR}/graph_bench.cpp)
target_link_libraries(bench_graph PRIVATE Marvane::Marvane benchmark::benchmark)
