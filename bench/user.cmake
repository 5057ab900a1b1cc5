# Window system: message round trips and dialog repaints.
add_executable(bench_user ${CMAKE_CURRENT_LIST_DIR}/user_bench.cpp)
target_link_libraries(bench_user PRIVATE Marvane::Marvane benchmark::benchmark Threads::Threads)
