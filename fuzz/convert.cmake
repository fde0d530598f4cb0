# The tokenizer and the converter: the token invariants, and whole pages. Their sources are
# compiled into the targets, so that the fuzzer's instrumentation reaches them.
verr_add_fuzzer(fuzz_tokenizer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TokenizerFuzz.cpp
                ${PROJECT_SOURCE_DIR}/tokenizer/NewParse.cpp LIBS rtl)
target_include_directories(fuzz_tokenizer PRIVATE ${PROJECT_SOURCE_DIR}/tokenizer)
verr_add_fuzzer(fuzz_convert SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ConvertFuzz.cpp
                ${PROJECT_SOURCE_DIR}/tokenizer/NewParse.cpp ${PROJECT_SOURCE_DIR}/convert/Convert.cpp LIBS rtl)
target_include_directories(fuzz_convert PRIVATE ${PROJECT_SOURCE_DIR}/tokenizer ${PROJECT_SOURCE_DIR}/convert)
