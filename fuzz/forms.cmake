# The form file readers.
verr_add_fuzzer(fuzz_form_binary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormBinaryFuzz.cpp LIBS rtl)
verr_add_fuzzer(fuzz_form_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormTextFuzz.cpp LIBS rtl)
# The component reader, with classes registered.
verr_add_fuzzer(fuzz_component_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ComponentReaderFuzz.cpp LIBS rtl)
