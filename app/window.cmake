# The main window: a program of its own, which the command line starts when given no
# arguments, so that the command line itself never loads Qt. The window's objects (its form,
# its handlers and the form file among its resources) go into each program that links them.
add_library(codeprism_form OBJECT CodeprismForm.cpp CodeprismForm.h)
verr_add_resources(TARGET codeprism_form DESCRIPTION ${CMAKE_CURRENT_SOURCE_DIR}/codeprism-window.resources)
# On the shared run-time library in vcl40, which the converter's libraries then link too.
set_target_properties(codeprism_form PROPERTIES VERR_RUNTIME vcl40)
target_include_directories(codeprism_form PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(codeprism_form PUBLIC conversion vcl40 Qt6::Core PRIVATE vcl40_private)

add_executable(codeprism-window CodeprismWindow.cpp)
qt_add_resources(codeprism-window codeprism_icon PREFIX /codeprism FILES codeprism.png)
target_link_libraries(codeprism-window PRIVATE codeprism_form Qt6::Gui)
# Installed, the window finds vcl40 in the library folder.
set_target_properties(codeprism-window PROPERTIES VERR_RUNTIME vcl40
                      INSTALL_RPATH "$ORIGIN/../../${CMAKE_INSTALL_LIBDIR}")

# The desktop entry runs the command, which looks for the window beside itself, then in
# ../libexec/codeprism/.
install(TARGETS codeprism-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/codeprism)
install(FILES codeprism.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES codeprism.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
