# libFuzzer target for the profile parser (clang only); the test replays the committed seed
# corpus and fuzzes briefly from it, keeping new inputs in the build folder.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(PROFILE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
    add_executable(profile_fuzz ${PROFILE_FUZZ_DIR}/profile_fuzz.cpp
        ${PROJECT_SOURCE_DIR}/src/win32/kernel/profile_parse.cpp
        ${PROJECT_SOURCE_DIR}/src/win32/kernel/utf8.cpp)
    target_include_directories(profile_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src
        ${PROJECT_SOURCE_DIR}/include)
    target_compile_options(profile_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(profile_fuzz PRIVATE -fsanitize=fuzzer)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/profile_fuzz_corpus)
    add_test(NAME ProfileFuzz.SeedCorpus
        COMMAND profile_fuzz -runs=5000 -max_len=8192 -seed=1
            ${CMAKE_CURRENT_BINARY_DIR}/profile_fuzz_corpus ${PROFILE_FUZZ_DIR}/corpus)
endif()
