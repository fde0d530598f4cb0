# The converter's benchmark: bench/convert.sh builds the input and runs it.
find_package(benchmark REQUIRED)
add_executable(bench_convert ${CMAKE_CURRENT_SOURCE_DIR}/ConvertBench.cpp)
target_link_libraries(bench_convert PRIVATE conversion benchmark::benchmark)
