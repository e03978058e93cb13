# What build systems of consumers read from the installed tree: a CMake package
# (lib/cmake/trelwinfax32) and pkg-config files (lib/pkgconfig) for MinGW users.
include(CMakePackageConfigHelpers)
set(consumer_files_dir ${CMAKE_CURRENT_BINARY_DIR}/consumer-files)
write_basic_package_version_file(${consumer_files_dir}/trelwinfax32ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelwinfax32Config.cmake ${consumer_files_dir}/trelwinfax32ConfigVersion.cmake
  DESTINATION lib/cmake/trelwinfax32)

# pkg_config_file(<library> <description>)
function(pkg_config_file library description)
  set(PC_NAME ${library})
  set(PC_DESCRIPTION ${description})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig.pc.in ${consumer_files_dir}/${library}.pc @ONLY)
  install(FILES ${consumer_files_dir}/${library}.pc DESTINATION lib/pkgconfig)
endfunction()
pkg_config_file(trelwinfax32 "Fax device bulk channel with diagnostic logging")
pkg_config_file(trelwin32 "Reference device-I/O library (CreateAddressFromPortName)")
