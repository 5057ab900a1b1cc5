# Log channels and the trace file against a plain fprintf + fflush per line.
add_executable(bench_log ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
target_link_libraries(bench_log PRIVATE Marvane::Marvane benchmark::benchmark)
