# The data layer's benchmark: bench/dataset.sh makes the databases and runs it.
find_package(benchmark REQUIRED)
add_executable(bench_dataset ${CMAKE_CURRENT_SOURCE_DIR}/DataSetBench.cpp)
target_link_libraries(bench_dataset PRIVATE db benchmark::benchmark)
