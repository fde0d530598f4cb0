# The data layer: a query's SQL and key fields, as form files give them, through SQLite.
verr_add_fuzzer(fuzz_dataset_sql SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataSetSqlFuzz.cpp LIBS db)
