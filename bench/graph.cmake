# SPDX-License-Identifier: GPL-3.0-or-later
# Zoom, pan and readout of the graph of a test of a million samples.
if(TARGET graph)
  add_executable(graph_bench ${CMAKE_CURRENT_LIST_DIR}/graph_bench.cpp)
  target_link_libraries(graph_bench PRIVATE graph Qt6::Test benchmark::benchmark)
endif()
