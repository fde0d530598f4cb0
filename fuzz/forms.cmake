# The form file readers. libFuzzer needs the code under test instrumented for coverage,
# so these targets link a copy of the run-time library built for it.
if(NOT TARGET rtl_instrumented)
  file(GLOB rtl_instrumented_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/rtl/*.cpp)
  add_library(rtl_instrumented STATIC ${rtl_instrumented_sources})
  target_include_directories(rtl_instrumented PUBLIC ${PROJECT_SOURCE_DIR}/platform/rtl)
  target_compile_options(rtl_instrumented PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endif()
verr_add_fuzzer(fuzz_form_binary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormBinaryFuzz.cpp LIBS rtl_instrumented)
verr_add_fuzzer(fuzz_form_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FormTextFuzz.cpp LIBS rtl_instrumented)
