# The window's tests: they drive the real window under Qt's offscreen platform.
if(VERR_GUI AND TARGET codeprism_form)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  verr_add_test(codeprism_form_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodeprismFormTest.cpp
                LIBS codeprism_form Qt6::Test)
  set_target_properties(codeprism_form_tests PROPERTIES AUTOMOC ON VERR_RUNTIME vcl40)
endif()
