# The service's third-party libraries as two targets, the same names on both builds:
#   zuv_sqlite3   SQLite (sqlite3.h)
#   zuv_httplib   cpp-httplib (httplib.h) with the threads it serves on
# Native: Debian's libraries (libsqlite3-dev; libcpp-httplib-dev, whose header declares what its
# shared library compiles, with the options given in its pkg-config file).
# Windows: built from Debian's source packages of the same versions, which scripts/setup.sh
# fetches with apt into ZUV_DEBIAN_SOURCES. SQLite's amalgamation is made at build time with
# SQLite's own tools run on this machine and compiled as a static library; cpp-httplib's single
# header is unpacked into the build tree at configure time and links Winsock (ws2_32). Neither
# uses TLS, so no OpenSSL or crypt32.
find_package(Threads REQUIRED)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(SQLite3 REQUIRED)
  add_library(zuv_sqlite3 INTERFACE)
  target_link_libraries(zuv_sqlite3 INTERFACE SQLite::SQLite3)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZUV_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(zuv_httplib INTERFACE)
  target_link_libraries(zuv_httplib INTERFACE PkgConfig::ZUV_HTTPLIB Threads::Threads)
  return()
endif()

if(DEFINED ENV{ZUV_DEBIAN_SOURCES})
  set(zuv_sources_default $ENV{ZUV_DEBIAN_SOURCES})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(zuv_sources_default $ENV{XDG_CACHE_HOME}/zuvnolva/debian-sources)
else()
  set(zuv_sources_default $ENV{HOME}/.cache/zuvnolva/debian-sources)
endif()
set(ZUV_DEBIAN_SOURCES ${zuv_sources_default} CACHE PATH
    "Folder of Debian's source packages sqlite3 and cpp-httplib (scripts/setup.sh fetches them)")

# zuv_debian_source(VAR PACKAGE): the newest PACKAGE_*.dsc in ZUV_DEBIAN_SOURCES.
function(zuv_debian_source var package)
  file(GLOB found ${ZUV_DEBIAN_SOURCES}/${package}_*.dsc)
  if(NOT found)
    message(FATAL_ERROR "No source package ${package} (${package}_*.dsc) in ${ZUV_DEBIAN_SOURCES}: "
                        "run scripts/setup.sh, which fetches it, or set ZUV_DEBIAN_SOURCES")
  endif()
  list(SORT found COMPARE NATURAL)
  list(GET found -1 dsc)
  set(${var} ${dsc} PARENT_SCOPE)
endfunction()

set(zuv_deps_dir ${CMAKE_BINARY_DIR}/service-deps)

# SQLite: thread-safe (serialized), no extension loading; of the options Debian's library is
# built with, those for deleting, column metadata, unlock notification, DELETE/UPDATE ... LIMIT
# and the number of parameters (full-text search, R-trees and soundex are left out).
zuv_debian_source(zuv_sqlite_dsc sqlite3)
set(zuv_sqlite_dir ${zuv_deps_dir}/sqlite)
add_custom_command(
  OUTPUT ${zuv_sqlite_dir}/sqlite3.c ${zuv_sqlite_dir}/sqlite3.h
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/sqlite_amalgamation.sh ${zuv_sqlite_dsc} ${zuv_sqlite_dir}
  DEPENDS ${zuv_sqlite_dsc} ${CMAKE_CURRENT_LIST_DIR}/sqlite_amalgamation.sh
  COMMENT "SQLite's amalgamation from Debian's source package"
  VERBATIM)
add_library(zuv_sqlite3 STATIC ${zuv_sqlite_dir}/sqlite3.c)
target_include_directories(zuv_sqlite3 SYSTEM PUBLIC ${zuv_sqlite_dir})
target_compile_definitions(zuv_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_MAX_VARIABLE_NUMBER=250000)
target_compile_options(zuv_sqlite3 PRIVATE -w)

# cpp-httplib: httplib.h of the source package (its patches applied), unpacked once per package.
zuv_debian_source(zuv_httplib_dsc cpp-httplib)
set(zuv_httplib_dir ${zuv_deps_dir}/httplib)
get_filename_component(zuv_httplib_name ${zuv_httplib_dsc} NAME)
if(NOT EXISTS ${zuv_httplib_dir}/include/httplib.h OR NOT EXISTS ${zuv_httplib_dir}/${zuv_httplib_name}.unpacked)
  file(REMOVE_RECURSE ${zuv_httplib_dir})
  file(MAKE_DIRECTORY ${zuv_httplib_dir}/include)
  execute_process(COMMAND dpkg-source --no-check -x ${zuv_httplib_dsc} ${zuv_httplib_dir}/source
                  OUTPUT_QUIET RESULT_VARIABLE unpacked ERROR_VARIABLE unpack_errors)
  if(NOT unpacked EQUAL 0 OR NOT EXISTS ${zuv_httplib_dir}/source/httplib.h)
    message(FATAL_ERROR "Could not unpack httplib.h from ${zuv_httplib_dsc}: ${unpack_errors}")
  endif()
  file(COPY ${zuv_httplib_dir}/source/httplib.h DESTINATION ${zuv_httplib_dir}/include)
  file(REMOVE_RECURSE ${zuv_httplib_dir}/source)
  file(TOUCH ${zuv_httplib_dir}/${zuv_httplib_name}.unpacked)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zuv_httplib_dsc})
add_library(zuv_httplib INTERFACE)
target_include_directories(zuv_httplib SYSTEM INTERFACE ${zuv_httplib_dir}/include)
target_link_libraries(zuv_httplib INTERFACE ws2_32 Threads::Threads)
