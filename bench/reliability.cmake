# SPDX-License-Identifier: GPL-3.0-or-later
# Memory and time on hostile input: endless device text, huge counts, a
# gigabyte in one line. Prints its figures; see docs/limits.md.
if(TARGET data)
  add_executable(hostile_input_bench ${CMAKE_CURRENT_LIST_DIR}/HostileInputBench.cpp)
  target_link_libraries(hostile_input_bench PRIVATE data)
endif()
