# The multi-line grid's browsing benchmark: bench/grid.sh makes the databases and runs it.
if(TARGET verr400)
  find_package(benchmark REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_grid ${CMAKE_CURRENT_SOURCE_DIR}/GridBench.cpp)
  target_link_libraries(bench_grid PRIVATE verr400 Qt6::Widgets benchmark::benchmark)
endif()
