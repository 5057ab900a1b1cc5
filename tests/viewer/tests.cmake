# The viewer's tour runs as a test: the program and its language modules are built first.
add_dependencies(test_viewer marvane_viewer)
target_compile_definitions(test_viewer PRIVATE
    MARVANE_VIEWER_FILE="$<TARGET_FILE:marvane_viewer>")
