# Painting the image zone against one StretchDIBits of the same image into the same rectangle.
add_executable(bench_controls ${CMAKE_CURRENT_LIST_DIR}/controls_bench.cpp)
target_link_libraries(bench_controls PRIVATE Marvane::Marvane benchmark::benchmark)
