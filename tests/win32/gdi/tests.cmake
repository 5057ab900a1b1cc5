# The PNG check of the picture tests reads files back with libpng.
target_link_libraries(test_win32_gdi PRIVATE PkgConfig::LIBPNG)
# The font tests compare with what fontconfig lists and FreeType reads from the same faces.
target_link_libraries(test_win32_gdi PRIVATE PkgConfig::FREETYPE PkgConfig::FONTCONFIG)

# A libFuzzer target for the .bmp and .ico readers, built with clang only and not part of the
# tests. The library's sources are compiled into it with coverage so that the fuzzer sees the
# readers' paths. Run it by hand:
#   cmake --build build/clang --target fuzz_bmp_reader
#   build/clang/tests/fuzz_bmp_reader -max_total_time=60 tests/win32/gdi/bmp_corpus
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_bmp_reader EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/fuzz/bmp_reader_fuzz.cpp
        ${MARVANE_SOURCES})
    target_compile_options(fuzz_bmp_reader PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_bmp_reader PRIVATE -fsanitize=fuzzer,address,undefined)
    target_compile_definitions(fuzz_bmp_reader PRIVATE MARVANE_BUILDING
        MARVANE_VERSION_STRING="${PROJECT_VERSION}")
    target_include_directories(fuzz_bmp_reader PRIVATE ${PROJECT_SOURCE_DIR}/include
        ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(fuzz_bmp_reader PRIVATE Threads::Threads ${CMAKE_DL_LIBS}
        PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::LIBPNG X11::X11)
endif()
