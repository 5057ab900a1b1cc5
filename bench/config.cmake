# INI reads and writes through CIni and the private-profile service, against a naive reader that
# parses the file anew for every read.
add_executable(marvane_bench_config ${CMAKE_CURRENT_LIST_DIR}/config_bench.cpp)
target_link_libraries(marvane_bench_config PRIVATE Marvane::Marvane benchmark::benchmark)
