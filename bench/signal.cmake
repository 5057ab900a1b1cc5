# Signal-processing benchmarks: the FFT against FFTW and a textbook radix-2, and the 2-D DFT on one
# core and on all cores. FFTW is a benchmark-only dependency.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3 IMPORTED_TARGET fftw3)
pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)

if(FFTW3_FOUND AND FFTW3F_FOUND)
    add_executable(bench_signal_fft ${CMAKE_CURRENT_LIST_DIR}/signal_fft.cpp)
    target_link_libraries(bench_signal_fft PRIVATE Marvane::Marvane benchmark::benchmark
        PkgConfig::FFTW3 PkgConfig::FFTW3F)
else()
    message(STATUS "fftw3/fftw3f not found: bench_signal_fft is not built")
endif()

add_executable(bench_signal_dft ${CMAKE_CURRENT_LIST_DIR}/signal_dft.cpp)
target_link_libraries(bench_signal_dft PRIVATE Marvane::Marvane benchmark::benchmark)
