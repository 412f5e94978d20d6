# SPDX-License-Identifier: GPL-3.0-or-later
# The main window showing a test of a million samples.
if(TARGET app)
  add_executable(bench_showtest ${CMAKE_CURRENT_LIST_DIR}/showtest_bench.cpp)
  target_link_libraries(bench_showtest PRIVATE app benchmark::benchmark)
  # The main window's controls found by name, as the tests find them.
  target_include_directories(bench_showtest PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
