# The kit for programs that build on the installed platform and package: cmake --install
# also installs the public headers (never the private ones of platform/vcl/private), the
# CMake package Verrtools (find_package(Verrtools) gives Verrtools::vcl40, Verrtools::VCLDB40
# and Verrtools::VerR400 with their include folder and what they link) and a pkg-config file
# for each library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(verr_sdk_cmake ${CMAKE_INSTALL_LIBDIR}/cmake/Verrtools)
install(TARGETS rtl_headers EXPORT VerrtoolsTargets)
install(EXPORT VerrtoolsTargets NAMESPACE Verrtools:: DESTINATION ${verr_sdk_cmake})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VerrtoolsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/sdk/VerrtoolsConfig.cmake INSTALL_DESTINATION ${verr_sdk_cmake})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/VerrtoolsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/sdk/VerrtoolsConfig.cmake ${PROJECT_BINARY_DIR}/sdk/VerrtoolsConfigVersion.cmake
  DESTINATION ${verr_sdk_cmake})

# The headers the libraries' users include, all in one folder as they include each other;
# the units' internal headers stay behind, and so do the engines' own connections
# (*Native.h), which bring in the engines' headers.
file(GLOB verr_sdk_headers CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/rtl/*.h ${PROJECT_SOURCE_DIR}/platform/vcl/*.h
  ${PROJECT_SOURCE_DIR}/platform/db/*.h ${PROJECT_SOURCE_DIR}/platform/dbctrls/*.h
  ${PROJECT_SOURCE_DIR}/package/Verr*.h)
list(FILTER verr_sdk_headers EXCLUDE REGEX "(Internal|Qt|Native)\\.h$")
install(FILES ${verr_sdk_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/verrtools)

foreach(library vcl40 VCLDB40 VerR400)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${library}.pc.in ${PROJECT_BINARY_DIR}/sdk/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/sdk/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
