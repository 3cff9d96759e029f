# Build helpers shared by every folder.

# Warnings are errors on our own code only (never on GoogleTest or system headers).
set(ZUV_WARNINGS -Wall -Wextra -Werror)
# GCC 12 with optimisation reports a false overlapping copy when a short literal is assigned to a
# std::string (`text = "0";`): GCC bug 105329, a -Wrestrict false positive in the inlined
# char_traits::copy. That one warning is off for GCC 12; every other compiler keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZUV_WARNINGS -Wno-restrict)
endif()

# ZUV_SANITIZE and ZUV_FUZZ go together in one tree (the asan preset): every object is compiled
# once with ASan, UBSan (any finding stops the program) and, for the fuzzer, coverage
# instrumentation; the tests, the replay programs and the fuzz targets link the same objects, and
# only the fuzz targets link the fuzzer's main.
if(ZUV_SANITIZE OR ZUV_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZUV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # No MinGW runtime DLLs next to our binaries: everything is linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# zuv_library(NAME [STATIC|SHARED] SOURCES ... LIBS ...)
function(zuv_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ZUV_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
endfunction()

function(zuv_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ZUV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# GoogleTest: Debian's package natively; for the cross build, compiled from the sources
# Debian ships in /usr/src/googletest.
macro(zuv_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# zuv_test(NAME [NOT_REGISTERED] SOURCES ... LIBS ...): one GoogleTest program registered with
# CTest. Cross builds run it through CMAKE_CROSSCOMPILING_EMULATOR (wine64). NOT_REGISTERED builds
# the program only: a test that needs an environment is registered by the script providing it.
function(zuv_test name)
  if(NOT ZUV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "NOT_REGISTERED" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ZUV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  if(A_NOT_REGISTERED)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

# zuv_fuzz(NAME SOURCES ... LIBS ...): a libFuzzer target (ZUV_FUZZ), and with ZUV_SANITIZE the
# same entry point with fuzz/replay_main.cpp as the test NAME_replay, which runs every input saved
# in fuzz/corpus/NAME once (seeds and fixed crashes). The asan preset builds both.
function(zuv_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(ZUV_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${ZUV_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  if(ZUV_SANITIZE AND ZUV_BUILD_TESTS)
    add_executable(${name}_replay ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_compile_options(${name}_replay PRIVATE ${ZUV_WARNINGS})
    target_link_libraries(${name}_replay PRIVATE ${A_LIBS})
    # FuzzedDataProvider.h is a header of clang's fuzzer; g++ is offered that one folder.
    file(GLOB ZUV_FUZZER_HEADERS LIST_DIRECTORIES true /usr/lib/llvm-*/lib/clang/*/include/fuzzer)
    if(ZUV_FUZZER_HEADERS)
      list(GET ZUV_FUZZER_HEADERS 0 ZUV_FUZZER_HEADERS)
      get_filename_component(ZUV_FUZZER_HEADERS ${ZUV_FUZZER_HEADERS} DIRECTORY)
      set(ZUV_FUZZER_INCLUDE ${CMAKE_BINARY_DIR}/fuzzer-headers)
      file(MAKE_DIRECTORY ${ZUV_FUZZER_INCLUDE}/fuzzer)
      file(COPY ${ZUV_FUZZER_HEADERS}/fuzzer/FuzzedDataProvider.h DESTINATION ${ZUV_FUZZER_INCLUDE}/fuzzer)
      target_include_directories(${name}_replay SYSTEM PRIVATE ${ZUV_FUZZER_INCLUDE})
    endif()
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# ccache, when the machine has it (scripts/setup.sh installs it): a build after earlier builds
# recompiles only what changed. ccache hashes each object's preprocessed sources, compiler and
# flags, so an object made from other sources is never served. ZUV_CCACHE=OFF builds without it;
# a launcher given by the user (CMAKE_CXX_COMPILER_LAUNCHER) is kept.
option(ZUV_CCACHE "Compile through ccache when it is installed" ON)
if(ZUV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ZUV_CCACHE_PROGRAM ccache)
  if(ZUV_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${ZUV_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZUV_CCACHE_PROGRAM})
  endif()
endif()
