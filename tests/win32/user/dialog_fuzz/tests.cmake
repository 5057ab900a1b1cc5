# libFuzzer target for dialog templates, built with clang only (the library's sources are
# compiled into it with coverage). A test fuzzes briefly from the committed corpus, keeping new
# inputs in the build folder; the corpus is also replayed by the dialog tests with any compiler.
# Run it longer by hand:
#   build/clang/tests/fuzz_dialog_template -max_total_time=60 tests/win32/user/dialog_fuzz/corpus
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(DIALOG_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
    add_executable(fuzz_dialog_template ${DIALOG_FUZZ_DIR}/dialog_fuzz.cpp ${MARVANE_SOURCES})
    target_compile_options(fuzz_dialog_template PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_dialog_template PRIVATE -fsanitize=fuzzer,address,undefined)
    target_compile_definitions(fuzz_dialog_template PRIVATE MARVANE_BUILDING
        MARVANE_VERSION_STRING="${PROJECT_VERSION}")
    target_include_directories(fuzz_dialog_template PRIVATE ${PROJECT_SOURCE_DIR}/include
        ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(fuzz_dialog_template PRIVATE Threads::Threads ${CMAKE_DL_LIBS}
        PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::LIBPNG X11::X11)
    if(COMMAND marvane_add_resources)
        marvane_add_resources(fuzz_dialog_template ${PROJECT_SOURCE_DIR}/res/marvane.rc)
    endif()
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/dialog_fuzz_corpus)
    add_test(NAME DialogFuzz.SeedCorpus
        COMMAND fuzz_dialog_template -runs=2000 -max_len=1024 -seed=1 -rss_limit_mb=4096 -timeout=300
            ${CMAKE_CURRENT_BINARY_DIR}/dialog_fuzz_corpus ${DIALOG_FUZZ_DIR}/corpus)
endif()
