# The form file readers.
verr_add_fuzzer(fuzz_form_binary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormBinaryFuzz.cpp LIBS rtl)
verr_add_fuzzer(fuzz_form_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormTextFuzz.cpp LIBS rtl)
