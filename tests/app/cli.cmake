# The conversion command and the command line program codeprism.
verr_add_test(conversion_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ConversionTest.cpp LIBS conversion)
verr_add_test(codeprism_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CodeprismTest.cpp)
target_compile_definitions(codeprism_tests PRIVATE CODEPRISM_PROGRAM="$<TARGET_FILE:codeprism>")
add_dependencies(codeprism_tests codeprism)
