# The PDF checks inflate the page images with zlib.
target_link_libraries(test_win32_print PRIVATE PkgConfig::ZLIB)
