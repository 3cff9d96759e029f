# Type libraries of the COM servers, built with MinGW's widl from our .idl files.
#
# Debian's MinGW ships no .idl files, so the Windows SDK's oaidl.idl (and what it imports) comes
# from Wine's development package: an installed libwine-dev, a folder given in
# ZUV_WINE_IDL_DIR, or libwine-dev downloaded once with apt-get into this build tree.

set(ZUV_WINE_IDL_DIR "" CACHE PATH "Folder holding Wine's Windows .idl files (oaidl.idl); empty: find or download them")
set(ZUV_WINE_TLB_DIR "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows" CACHE PATH "Folder holding Wine's stdole2.tlb")

find_program(ZUV_WIDL x86_64-w64-mingw32-widl)
if(NOT ZUV_WIDL)
  message(FATAL_ERROR "x86_64-w64-mingw32-widl not found: install mingw-w64-tools (scripts/setup.sh)")
endif()
if(NOT EXISTS "${ZUV_WINE_TLB_DIR}/stdole2.tlb")
  message(FATAL_ERROR "stdole2.tlb not found in ${ZUV_WINE_TLB_DIR}: install wine64 (scripts/setup.sh) or set ZUV_WINE_TLB_DIR")
endif()

function(zuv_find_wine_idl out)
  set(fetched "${CMAKE_BINARY_DIR}/_deps/libwine-dev")
  foreach(dir "${ZUV_WINE_IDL_DIR}" /usr/include/wine/wine/windows "${fetched}/root/usr/include/wine/wine/windows")
    if(dir AND EXISTS "${dir}/oaidl.idl")
      set(${out} "${dir}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(STATUS "Fetching Wine's .idl files: apt-get download libwine-dev")
  file(REMOVE_RECURSE "${fetched}")
  file(MAKE_DIRECTORY "${fetched}")
  execute_process(COMMAND apt-get download libwine-dev
    WORKING_DIRECTORY "${fetched}" RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  file(GLOB debs "${fetched}/libwine-dev_*.deb")
  if(NOT rc EQUAL 0 OR NOT debs)
    message(FATAL_ERROR
      "Cannot get Wine's .idl files (oaidl.idl), which the COM type libraries are built from.\n"
      "'apt-get download libwine-dev' failed:\n${log}\n"
      "Needs access to the Debian archive (run 'apt-get update' first), or install libwine-dev, "
      "or set ZUV_WINE_IDL_DIR to a folder holding oaidl.idl.")
  endif()
  list(GET debs 0 deb)
  execute_process(COMMAND dpkg-deb -x "${deb}" "${fetched}/root" RESULT_VARIABLE rc ERROR_VARIABLE log)
  set(dir "${fetched}/root/usr/include/wine/wine/windows")
  if(NOT rc EQUAL 0 OR NOT EXISTS "${dir}/oaidl.idl")
    message(FATAL_ERROR "Unpacking ${deb} gave no ${dir}/oaidl.idl: ${log}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

zuv_find_wine_idl(ZUV_WINE_IDL_INCLUDE)

# zuv_com_typelib(TARGET IDL): compiles IDL into a C++ header <name>_idl.h, the GUID
# definitions and a type library, which is embedded in TARGET as resource TYPELIB 1 (where
# LoadTypeLibEx and the toolkit's dispatch find it). The header is found as "<name>_idl.h".
function(zuv_com_typelib target idl)
  get_filename_component(idl "${idl}" ABSOLUTE)
  get_filename_component(name "${idl}" NAME_WE)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}")
  set(header "${gen}/${name}_idl.h")
  set(guids "${gen}/${name}_idl_i.c")
  set(tlb "${gen}/${name}.tlb")
  set(rc "${gen}/${name}_typelib.rc")
  set(flags -m64 --nostdinc -I "${ZUV_WINE_IDL_INCLUDE}" -L "${ZUV_WINE_TLB_DIR}")
  add_custom_command(
    OUTPUT "${header}" "${guids}" "${tlb}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${gen}"
    COMMAND ${ZUV_WIDL} ${flags} -h -o "${header}" "${idl}"
    COMMAND ${ZUV_WIDL} ${flags} -u -o "${guids}" "${idl}"
    COMMAND ${ZUV_WIDL} ${flags} -t -o "${tlb}" "${idl}"
    DEPENDS "${idl}"
    COMMENT "widl ${name}.idl"
    VERBATIM)
  file(MAKE_DIRECTORY "${gen}")
  file(WRITE "${rc}.in" "1 TYPELIB \"${tlb}\"\n")
  configure_file("${rc}.in" "${rc}" COPYONLY)
  # TARGET may live in another folder, which does not see this folder's custom commands.
  add_custom_target(${target}_typelib DEPENDS "${header}" "${guids}" "${tlb}")
  add_dependencies(${target} ${target}_typelib)
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${tlb}")
  set_source_files_properties("${guids}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE "${header}" "${guids}" "${rc}")
  target_include_directories(${target} SYSTEM PRIVATE "${gen}")
endfunction()

# zuv_com_interface(TARGET IDL): compiles IDL into a C++ header <name>_idl.h and the GUID
# definitions, both added to TARGET, without a type library (interfaces used in C++ only, or
# a client's view of another server).
function(zuv_com_interface target idl)
  get_filename_component(idl "${idl}" ABSOLUTE)
  get_filename_component(name "${idl}" NAME_WE)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}")
  set(header "${gen}/${name}_idl.h")
  set(guids "${gen}/${name}_idl_i.c")
  set(flags -m64 --nostdinc -I "${ZUV_WINE_IDL_INCLUDE}" -L "${ZUV_WINE_TLB_DIR}")
  add_custom_command(
    OUTPUT "${header}" "${guids}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${gen}"
    COMMAND ${ZUV_WIDL} ${flags} -h -o "${header}" "${idl}"
    COMMAND ${ZUV_WIDL} ${flags} -u -o "${guids}" "${idl}"
    DEPENDS "${idl}"
    COMMENT "widl ${name}.idl"
    VERBATIM)
  add_custom_target(${target}_${name}_idl DEPENDS "${header}" "${guids}")
  add_dependencies(${target} ${target}_${name}_idl)
  set_source_files_properties("${guids}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE "${header}" "${guids}")
  target_include_directories(${target} SYSTEM PRIVATE "${gen}")
endfunction()
