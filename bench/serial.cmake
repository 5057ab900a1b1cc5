# Serial benchmarks: CCom's framed round trips and block sends against a simulated device on a
# pseudo-terminal, with the same exchange written directly on termios and poll as the baseline.
add_executable(bench_serial_exchange ${CMAKE_CURRENT_LIST_DIR}/serial_exchange.cpp)
target_link_libraries(bench_serial_exchange PRIVATE Marvane::Marvane benchmark::benchmark
    Threads::Threads)
