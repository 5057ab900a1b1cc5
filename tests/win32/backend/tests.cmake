# The display tests read the X server back.
target_link_libraries(test_win32_backend PRIVATE X11::X11)
