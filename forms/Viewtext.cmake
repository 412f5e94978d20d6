# SPDX-License-Identifier: GPL-3.0-or-later
# The view's text functions are plain C++ on the data layer: the forms, the
# printed report and zudtool share them, also in builds without the windowed parts.
if(NOT TARGET viewtext)
  add_library(viewtext STATIC ${CMAKE_CURRENT_LIST_DIR}/Viewtext.cpp)
  target_include_directories(viewtext PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(viewtext PUBLIC data)
endif()
