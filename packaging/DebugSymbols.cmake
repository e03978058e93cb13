# Separate debug symbols: the DLL's code is compiled with -g; the installed DLL is stripped
# and carries a debug link to symbols/trelwinfax32.dll.debug, which stays with the vendor
# (or ships beside it) so that a crash address from a customer can be resolved.
foreach(library trelwinfax32 orviklogging orvikutils)
  target_compile_options(${library} PRIVATE -g -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=/trelwinfax32)
endforeach()

find_program(TRELWIN_MINGW_OBJCOPY NAMES i686-w64-mingw32-objcopy REQUIRED)
install(CODE "
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(dll \"\${installed}/bin/trelwinfax32.dll\")
  set(symbols \"\${installed}/symbols/trelwinfax32.dll.debug\")
  file(MAKE_DIRECTORY \"\${installed}/symbols\")
  execute_process(COMMAND \"${TRELWIN_MINGW_OBJCOPY}\" --only-keep-debug \"\${dll}\" \"\${symbols}\"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND \"${TRELWIN_MINGW_OBJCOPY}\" --strip-all --add-gnu-debuglink=\${symbols} \"\${dll}\"
                  COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS \"Debug symbols: \${symbols}\")
")
