# Drawing engine against pixman (benchmark-only dependency) on the same fills and copies.
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
if(PIXMAN_FOUND)
    add_executable(bench_gdi ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp)
    target_link_libraries(bench_gdi PRIVATE Marvane::Marvane benchmark::benchmark PkgConfig::PIXMAN)
endif()
