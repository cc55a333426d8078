# Installs the libraries, the public headers and the CMake package
# (find_package(vesk CONFIG) with its version file and vesk_discover_tests).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VESK_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/vesk")

install(TARGETS vesk_runtime vesk_test_runner vesk_test_main vesk_gtest_interop
  EXPORT veskTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/crates/vesk-runtime/include/vesk"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# vesk::gtest_interop's source, compiled in the consumer's own program.
install(FILES "${PROJECT_SOURCE_DIR}/crates/vesk-runtime/src/gtest_interop/gtest_interop.cpp"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/vesk")
install(EXPORT veskTargets NAMESPACE vesk:: DESTINATION "${VESK_PACKAGE_DIR}")

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/veskConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/veskConfig.cmake"
  INSTALL_DESTINATION "${VESK_PACKAGE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/veskConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/veskConfig.cmake"
  "${PROJECT_BINARY_DIR}/veskConfigVersion.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/VeskDiscoverTests.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/VeskDiscoverTestsScript.cmake"
  DESTINATION "${VESK_PACKAGE_DIR}")
