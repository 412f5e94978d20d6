# SPDX-License-Identifier: GPL-3.0-or-later
# The time to the main window on screen against a minimal Qt Widgets program,
# under Xvfb with openbox.
if(TARGET zerariraru)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(xcb REQUIRED IMPORTED_TARGET xcb)
  add_executable(minimal_window ${CMAKE_CURRENT_LIST_DIR}/Minimal_window.cpp)
  target_link_libraries(minimal_window PRIVATE Qt6::Widgets)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/Startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE data PkgConfig::xcb)
  target_compile_definitions(startup_bench PRIVATE
    ZERARIRARU="$<TARGET_FILE:zerariraru>"
    MINIMAL_WINDOW="$<TARGET_FILE:minimal_window>"
    ZUD_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
  add_dependencies(startup_bench zerariraru minimal_window)
endif()
