# The trelwinfax32 package of an installed tree (lib/cmake/trelwinfax32):
#   find_package(trelwinfax32 CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE trelwinfax32::trelwinfax32)
# trelwinfax32::trelwin32 is the device library, for programs that call
# CreateAddressFromPortName themselves. MSVC-like compilers (cl, clang-cl, clang for
# *-windows-msvc) link the .lib import libraries, MinGW the .dll.a ones.
get_filename_component(_trelwinfax32_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC"
   OR CMAKE_C_COMPILER_TARGET MATCHES "msvc" OR CMAKE_CXX_COMPILER_TARGET MATCHES "msvc")
  set(_trelwinfax32_implib_pattern "<name>.lib")
else()
  set(_trelwinfax32_implib_pattern "lib<name>.dll.a")
endif()

foreach(_trelwinfax32_name trelwinfax32 trelwin32)
  if(NOT TARGET trelwinfax32::${_trelwinfax32_name})
    string(REPLACE "<name>" "${_trelwinfax32_name}" _trelwinfax32_implib "${_trelwinfax32_implib_pattern}")
    add_library(trelwinfax32::${_trelwinfax32_name} SHARED IMPORTED)
    set_target_properties(trelwinfax32::${_trelwinfax32_name} PROPERTIES
      IMPORTED_LOCATION "${_trelwinfax32_prefix}/bin/${_trelwinfax32_name}.dll"
      IMPORTED_IMPLIB "${_trelwinfax32_prefix}/lib/${_trelwinfax32_implib}"
      INTERFACE_INCLUDE_DIRECTORIES "${_trelwinfax32_prefix}/include")
  endif()
endforeach()

unset(_trelwinfax32_name)
unset(_trelwinfax32_implib)
unset(_trelwinfax32_implib_pattern)
unset(_trelwinfax32_prefix)
