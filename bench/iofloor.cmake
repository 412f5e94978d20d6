# SPDX-License-Identifier: GPL-3.0-or-later
# zudtool's file commands on a million samples against reading the same file.
if(TARGET zudtool)
  add_executable(iofloor_bench ${CMAKE_CURRENT_LIST_DIR}/Iofloor_bench.cpp)
  target_link_libraries(iofloor_bench PRIVATE data)
  target_compile_definitions(iofloor_bench PRIVATE ZUDTOOL="$<TARGET_FILE:zudtool>")
  add_dependencies(iofloor_bench zudtool)
endif()
