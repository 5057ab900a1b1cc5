# List view: a virtual report list of 100,000 items scrolled a page at a time.
add_executable(bench_listview ${CMAKE_CURRENT_LIST_DIR}/listview_bench.cpp)
target_link_libraries(bench_listview PRIVATE Marvane::Marvane benchmark::benchmark Threads::Threads)
