# Folder searches against GNU find on a generated tree of 100,000 files.
add_executable(marvane_bench_fs ${CMAKE_CURRENT_LIST_DIR}/fs_bench.cpp)
target_link_libraries(marvane_bench_fs PRIVATE Marvane::Marvane benchmark::benchmark)
