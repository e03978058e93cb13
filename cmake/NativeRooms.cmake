# What the native builds of the portable rooms share (fuzz/ and sanitize/, each a CMake project
# of its own beside the MinGW build): the version header the public header includes, the include
# folders, and a static library per room made from that room's own source list. The including
# project sets its compiler flags (sanitizers) first; every room is built with them.
get_filename_component(TRELWIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The calling convention and import marks of the DLL's header mean nothing here.
add_compile_definitions(__cdecl= TRELWINFAX32_API=)

# The version header the public header includes, as the main build makes it.
file(STRINGS ${TRELWIN_SOURCE}/CMakeLists.txt version_line REGEX "^project\\(trelwinfax32 VERSION")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" PROJECT_VERSION "${version_line}")
string(REPLACE "." ";" version_parts ${PROJECT_VERSION})
list(GET version_parts 0 PROJECT_VERSION_MAJOR)
list(GET version_parts 1 PROJECT_VERSION_MINOR)
list(GET version_parts 2 PROJECT_VERSION_PATCH)
configure_file(${TRELWIN_SOURCE}/packaging/trelwinfax32_version.h.in
  ${CMAKE_BINARY_DIR}/include/trelwinfax32_version.h @ONLY)
include_directories(${TRELWIN_SOURCE} ${TRELWIN_SOURCE}/include ${CMAKE_BINARY_DIR}/include)

# trelwin_room_library(<name> FOLDER <folder> TARGET <target> [LEAVE_OUT <file>...] [ONLY <file>...]):
# a static library of the sources that <folder>/CMakeLists.txt gives its <target>
# (trelwin_library or add_library), XxxWin32.cpp built as XxxPosix.cpp, the LEAVE_OUT files not
# at all; ONLY, for a room that is Windows through and through, names the few that are not
# (each must be in the room's list).
function(trelwin_room_library name)
  cmake_parse_arguments(R "" "FOLDER;TARGET" "LEAVE_OUT;ONLY" ${ARGN})
  set(list_file ${TRELWIN_SOURCE}/${R_FOLDER}/CMakeLists.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} text)
  string(REGEX MATCH "(trelwin_library|add_library)\\(${R_TARGET}[ \t\r\n][^)]*\\)" call "${text}")
  if(NOT call)
    message(FATAL_ERROR "${R_FOLDER}/CMakeLists.txt defines no library ${R_TARGET}")
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9_./]+\\.cpp" files "${call}")
  foreach(file ${R_ONLY})
    if(NOT file IN_LIST files)
      message(FATAL_ERROR "${R_FOLDER}/CMakeLists.txt does not build ${file} into ${R_TARGET}")
    endif()
  endforeach()
  set(sources)
  foreach(file ${files})
    if(file IN_LIST R_LEAVE_OUT OR (R_ONLY AND NOT file IN_LIST R_ONLY))
      continue()
    endif()
    string(REGEX REPLACE "Win32\\.cpp$" "Posix.cpp" file ${file})
    list(APPEND sources ${TRELWIN_SOURCE}/${R_FOLDER}/${file})
  endforeach()
  add_library(${name} STATIC ${sources})
endfunction()

trelwin_room_library(room_fax_channel FOLDER fax/channel TARGET fax_channel
  # UTF-8 to UTF-16 for the Win32 opener's wide names; POSIX opens the UTF-8 name itself.
  LEAVE_OUT Utf8Name.cpp)
trelwin_room_library(room_fax_t30 FOLDER fax/t30 TARGET fax_t30)
trelwin_room_library(room_fax_page FOLDER fax/page TARGET fax_page)
# TIFF's Deflate strips: the system's zlib here (zlib1g-dev), MinGW's in the product.
target_link_libraries(room_fax_page PUBLIC z)
trelwin_room_library(room_fax_capture FOLDER fax/capture TARGET fax_capture
  # A capture's bytes from a Win32 file handle; the reader itself takes any CaptureBytes.
  LEAVE_OUT CaptureFileBytes.cpp)
trelwin_room_library(room_fax_modem FOLDER fax/modem TARGET fax_modem)
trelwin_room_library(room_fax_ecm FOLDER fax/ecm TARGET fax_ecm)
trelwin_room_library(room_fax_session FOLDER fax/session TARGET fax_session)
trelwin_room_library(room_tool_text FOLDER tools TARGET tool_text
  # The system's error texts, and the disk-file check before a user's file is opened.
  LEAVE_OUT common/SystemErrorText.cpp common/DiskFile.cpp)
trelwin_room_library(room_logview FOLDER tools TARGET logview
  # The log file itself (Win32 handles, --follow's reopening); what it reads goes through
  # Utf16Decoder, which is here.
  LEAVE_OUT logview/Utf16TextReader.cpp)
trelwin_room_library(room_capview FOLDER tools TARGET capview
  # Decodes a capture from a Win32 file handle (CaptureFileBytes); the decoder is here.
  LEAVE_OUT capview/CaptureFileDecoding.cpp)
trelwin_room_library(room_logging FOLDER logging TARGET orviklogging
  # The rest of the logging library is registry, shared memory, files, the debugger output,
  # COM and msvcrt's formatting: Win32 through and through.
  ONLY FunctionNameSplit.cpp CounterMicros.cpp)
trelwin_room_library(room_devices_names FOLDER devices TARGET device_names)
trelwin_room_library(room_devices_telnet FOLDER devices TARGET device_telnet)
trelwin_room_library(room_devices_t38 FOLDER devices TARGET device_t38)
trelwin_room_library(room_devices_sip FOLDER devices/sip TARGET device_sip
  # Winsock's socket, clock and randomness; the user agent takes any SipSystem.
  LEAVE_OUT WinsockSipSystem.cpp)

