# SPDX-License-Identifier: GPL-3.0-or-later
# The printed report: canvas, page frame, data table and report run, and the
# window-less test view used to print from the command line. It carries the
# resources (the maker's logo), which the forms and zudtool share through it,
# and the graph that both show the test in and print from.
add_library(printing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Printcanvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Printreport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Graphview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reportview.cpp
  ${CMAKE_SOURCE_DIR}/resources/resources.qrc
)
target_include_directories(printing PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(printing PUBLIC data viewtext Qt6::Gui Qt6::Widgets Qt6::Charts Qt6::PrintSupport)
