# SPDX-License-Identifier: GPL-3.0-or-later
add_executable(data_bench DataBench.cpp)
target_link_libraries(data_bench PRIVATE data benchmark::benchmark)
