# The printing test reads the PDF pages back with zlib.
target_link_libraries(test_framework PRIVATE PkgConfig::ZLIB)
