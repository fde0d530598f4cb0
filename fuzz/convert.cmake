# The tokenizer and the converter: the token invariants, and whole pages.
verr_add_fuzzer(fuzz_tokenizer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TokenizerFuzz.cpp LIBS tokenizer)
verr_add_fuzzer(fuzz_convert SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ConvertFuzz.cpp LIBS convert)
