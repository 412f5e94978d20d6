# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of the .xlsx export of large tests.
if(TARGET workbook)
  add_executable(workbook_bench ${CMAKE_CURRENT_LIST_DIR}/WorkbookBench.cpp)
  target_link_libraries(workbook_bench PRIVATE workbook)
endif()
