# Builds freestanding Microsoft-ABI binaries (no CRT) with clang and lld-link, so that
# objects of the device-I/O interface and COM doubles have a genuine MSVC layout.
find_program(MSVC_ABI_CLANG NAMES clang++ clang++-14 REQUIRED)
find_program(MSVC_ABI_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(MSVC_ABI_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

set(MSVC_ABI_FLAGS --target=i686-pc-windows-msvc -fms-extensions -fno-exceptions -fno-rtti
    -fno-builtin -fno-stack-protector -O2 -Wall -Werror -std=c++17 -D_WIN32 -DWIN32_LEAN_AND_MEAN)
set(MSVC_ABI_IMPORTS_DIR ${CMAKE_BINARY_DIR}/msvc-imports)
file(MAKE_DIRECTORY ${MSVC_ABI_IMPORTS_DIR})

# msvc_import_library(<name> <def file>): an MSVC-format import library <name>.lib.
function(msvc_import_library name def)
  set(out ${MSVC_ABI_IMPORTS_DIR}/${name}.lib)
  add_custom_command(OUTPUT ${out}
    COMMAND ${MSVC_ABI_DLLTOOL} -m i386 -k -d ${def} -l ${out}
    DEPENDS ${def} COMMENT "MSVC import library ${name}.lib" VERBATIM)
  add_custom_target(msvc_import_${name} DEPENDS ${out})
endfunction()

# One import library per system DLL that has a .def here (msvc_import_<name>).
file(GLOB msvc_import_defs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/msvc-imports/*.def)
foreach(def ${msvc_import_defs})
  get_filename_component(sys ${def} NAME_WE)
  msvc_import_library(${sys} ${def})
endforeach()

# add_msvc_abi_binary(<target> KIND DLL|EXE OUTPUT <file name> [OUTPUT_DIR <dir>]
#   SOURCES ... [INCLUDES ...] [IMPORTS <names of import libs>] [DEF <def>] [ENTRY <symbol>]
#   [DEPENDS ...])
function(add_msvc_abi_binary target)
  cmake_parse_arguments(A "" "KIND;OUTPUT;OUTPUT_DIR;DEF;ENTRY" "SOURCES;INCLUDES;IMPORTS;DEPENDS;DEFINES" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin)
  endif()
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${target}.msvc)
  file(MAKE_DIRECTORY ${objdir})
  set(incs)
  foreach(i ${A_INCLUDES})
    list(APPEND incs -I${i})
  endforeach()
  set(defs)
  foreach(d ${A_DEFINES})
    list(APPEND defs -D${d})
  endforeach()
  set(objs)
  foreach(src ${A_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME_WE)
    set(obj ${objdir}/${base}.obj)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${MSVC_ABI_CLANG} ${MSVC_ABI_FLAGS} ${incs} ${defs} -c ${abs} -o ${obj}
      DEPENDS ${abs} ${A_DEPENDS} IMPLICIT_DEPENDS CXX ${abs}
      COMMENT "clang (MSVC ABI) ${src}" VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(libs)
  set(libdeps)
  foreach(imp ${A_IMPORTS})
    if(IS_ABSOLUTE ${imp})
      list(APPEND libs ${imp})
      list(APPEND libdeps ${imp})
    else()
      list(APPEND libs ${MSVC_ABI_IMPORTS_DIR}/${imp}.lib)
      list(APPEND libdeps ${MSVC_ABI_IMPORTS_DIR}/${imp}.lib)
    endif()
  endforeach()
  set(out ${A_OUTPUT_DIR}/${A_OUTPUT})
  if(A_KIND STREQUAL "DLL")
    set(kind /dll)
    if(A_ENTRY)
      set(entry /entry:${A_ENTRY})
    else()
      set(entry /noentry)
    endif()
  else()
    set(kind /subsystem:console)
    set(entry /entry:${A_ENTRY})
  endif()
  set(deflag)
  if(A_DEF)
    set(deflag /def:${A_DEF})
  endif()
  get_filename_component(outbase ${A_OUTPUT} NAME_WE)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
    COMMAND ${MSVC_ABI_LLD_LINK} ${kind} ${entry} /nodefaultlib /machine:x86 /safeseh:no
            /out:${out} /implib:${objdir}/${outbase}.lib ${deflag} ${objs} ${libs}
    DEPENDS ${objs} ${libdeps} ${A_DEF}
    COMMENT "lld-link ${A_OUTPUT}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
  set_target_properties(${target} PROPERTIES MSVC_ABI_OUTPUT ${out} MSVC_ABI_IMPLIB ${objdir}/${outbase}.lib)
endfunction()
