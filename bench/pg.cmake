# Browsing a PostgreSQL table: bench/pg-dataset.sh starts a server, makes the tables and runs it.
find_package(benchmark REQUIRED)
add_executable(bench_pg_dataset ${CMAKE_CURRENT_SOURCE_DIR}/PgDataSetBench.cpp)
target_link_libraries(bench_pg_dataset PRIVATE db benchmark::benchmark)
