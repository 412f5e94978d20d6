# SPDX-License-Identifier: GPL-3.0-or-later
# zudtool thumbnail on long tests and hostile files: time and peak memory.
if(TARGET zudtool)
  add_executable(thumbnail_bench ${CMAKE_CURRENT_LIST_DIR}/Thumbnail_bench.cpp)
  target_link_libraries(thumbnail_bench PRIVATE data)
  target_compile_definitions(thumbnail_bench PRIVATE
    ZUDTOOL="$<TARGET_FILE:zudtool>"
    ZUD_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
  add_dependencies(thumbnail_bench zudtool)
endif()
