# For monitor authors: the monitor interface (include/orvik: ExtMonitor.h for C and C++, and
# its .idl), and an example monitor that writes every notification to the debugger output.
# The example is built here in the Microsoft ABI (to bin/, beside the tests that register
# it) and installed as sources with the DLL built from them.
set(example_monitor_dir ${CMAKE_CURRENT_SOURCE_DIR}/example-monitor)
file(GLOB example_monitor_headers ${example_monitor_dir}/*.h)
add_msvc_abi_binary(example_monitor KIND DLL OUTPUT example_monitor.dll
  SOURCES ${example_monitor_dir}/ExampleMonitor.cpp ${example_monitor_dir}/Registration.cpp
  INCLUDES ${example_monitor_dir} ${PROJECT_SOURCE_DIR}/include
  DEPENDS ${example_monitor_headers} ${PROJECT_SOURCE_DIR}/include/orvik/ExtMonitor.h
  DEF ${example_monitor_dir}/example_monitor.def
  IMPORTS kernel32 advapi32 oleaut32)
add_dependencies(example_monitor msvc_import_kernel32 msvc_import_advapi32 msvc_import_oleaut32)

install(FILES ${PROJECT_SOURCE_DIR}/include/orvik/ExtMonitor.h ${PROJECT_SOURCE_DIR}/include/orvik/ExtMonitor.idl
  DESTINATION include/orvik)
install(FILES ${example_monitor_headers} ${example_monitor_dir}/ExampleMonitor.cpp
  ${example_monitor_dir}/Registration.cpp ${example_monitor_dir}/example_monitor.def
  ${example_monitor_dir}/README.md ${TRELWIN_BIN_DIR}/example_monitor.dll
  DESTINATION share/trelwinfax32/example-monitor)
