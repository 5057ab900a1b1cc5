# The FFT tests choose the transform's vector path through the library's internal switch.
target_include_directories(test_signal PRIVATE ${PROJECT_SOURCE_DIR}/src)
