# The one version of the project, project(VERSION) in the top CMakeLists.txt, as a header
# that the public header includes: generated into build/include, installed beside it.
set(TRELWIN_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/trelwinfax32_version.h.in
  ${TRELWIN_GENERATED_INCLUDE_DIR}/trelwinfax32_version.h @ONLY)
# The zip that ./run package makes.
set(TRELWIN_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
