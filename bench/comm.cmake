# SPDX-License-Identifier: GPL-3.0-or-later
# Serial link figures: throughput through a pseudo-terminal, idle CPU time.
if(TARGET comm AND TARGET zuraz-sim AND TARGET data)
  add_executable(comm_bench ${CMAKE_CURRENT_LIST_DIR}/comm_bench.cpp)
  target_link_libraries(comm_bench PRIVATE comm data zurazsim_gen util)
  target_compile_definitions(comm_bench PRIVATE ZURAZ_SIM="$<TARGET_FILE:zuraz-sim>")
  add_dependencies(comm_bench zuraz-sim)
endif()
