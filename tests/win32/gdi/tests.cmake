# The PNG check of the picture tests reads files back with libpng.
target_link_libraries(test_win32_gdi PRIVATE PkgConfig::LIBPNG)

# A libFuzzer target for the .bmp reader, built with clang only; run it by hand:
#   build/clang/tests/fuzz_bmp_reader tests/win32/gdi/bmp_corpus
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_bmp_reader EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/fuzz/bmp_reader_fuzz.cpp)
    target_compile_options(fuzz_bmp_reader PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_bmp_reader PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_bmp_reader PRIVATE Marvane::Marvane)
endif()
