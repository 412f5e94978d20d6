# SPDX-License-Identifier: GPL-3.0-or-later
# The printed report of a large data set, in-process and through zudtool.
if(TARGET report AND TARGET zudtool)
  add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/Printreport_bench.cpp)
  target_link_libraries(bench_report PRIVATE report settings benchmark::benchmark)
  target_compile_definitions(bench_report PRIVATE ZUDTOOL="$<TARGET_FILE:zudtool>")
  add_dependencies(bench_report zudtool)
endif()
