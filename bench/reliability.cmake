# SPDX-License-Identifier: GPL-3.0-or-later
# Memory and time on hostile input: endless device text, huge counts, a
# gigabyte in one line, absurd values in the programs. Prints its figures;
# see docs/limits.md.
if(TARGET data AND TARGET zudtool AND TARGET zerariraru-screenshot)
  add_executable(hostile_input_bench ${CMAKE_CURRENT_LIST_DIR}/HostileInputBench.cpp)
  target_link_libraries(hostile_input_bench PRIVATE data)
  target_compile_definitions(hostile_input_bench PRIVATE
    ZUDTOOL="$<TARGET_FILE:zudtool>"
    SCREENSHOT="$<TARGET_FILE:zerariraru-screenshot>")
  add_dependencies(hostile_input_bench zudtool zerariraru-screenshot)
endif()
