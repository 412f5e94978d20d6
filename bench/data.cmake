add_executable(data_bench DataBench.cpp)
target_link_libraries(data_bench PRIVATE data benchmark::benchmark)
