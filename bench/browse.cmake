# Reading and browsing through the data layer against the floor: bench/browse.sh runs it.
find_package(benchmark REQUIRED)
add_executable(bench_browse ${CMAKE_CURRENT_SOURCE_DIR}/BrowseBench.cpp)
target_link_libraries(bench_browse PRIVATE db benchmark::benchmark)
