# The multi-line grid's browsing benchmark: bench/grid.sh makes the databases and runs it.
if(TARGET VerR400)
  find_package(benchmark REQUIRED)
  # Qt's own SQL model and table view are the peer it is measured against; only the
  # benchmark links them.
  find_package(Qt6 REQUIRED COMPONENTS Sql Widgets)
  add_executable(bench_grid ${CMAKE_CURRENT_SOURCE_DIR}/GridBench.cpp)
  target_link_libraries(bench_grid PRIVATE VerR400 vcl40_private benchmark::benchmark Qt6::Sql Qt6::Widgets)
  target_include_directories(bench_grid PRIVATE $<TARGET_PROPERTY:db,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
