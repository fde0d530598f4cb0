# The window's tests: they drive the real window under Qt's offscreen platform.
if(VERR_GUI AND TARGET codeprism_form)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  verr_add_test(codeprism_form_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodeprismFormTest.cpp
                ${PROJECT_SOURCE_DIR}/tests/vcl/LeakSuppressions.cpp
                LIBS codeprism_form vcl40_private Qt6::Widgets Qt6::Test)
  set_target_properties(codeprism_form_tests PROPERTIES AUTOMOC ON VERR_RUNTIME vcl40)
endif()

# Where there is no display the window says so in one line, and how sources are converted
# without it, instead of aborting inside Qt; its status is 2.
if(VERR_GUI AND TARGET codeprism-window)
  add_test(NAME codeprism_window.SaysThereIsNoDisplay
           COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                   sh -c "\"$0\" 2>&1; echo status $?" $<TARGET_FILE:codeprism-window>)
  set_tests_properties(codeprism_window.SaysThereIsNoDisplay PROPERTIES
    PASS_REGULAR_EXPRESSION "^codeprism: there is no display for the window [^\n]*codeprism SOURCE [^\n]*\nstatus 2\n$")
endif()
