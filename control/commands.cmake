# Command families of CorvixCtl: sales and payments, presets and keyboard layout.
# Included from this folder's CMakeLists.txt; CorvixCtl links them through zuv_control_commands.
zuv_library(zuv_control_commands STATIC
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sales_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preset_commands.cpp
  PUBLIC_LIBS zuv_control)

zuv_test(control_commands_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sales_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preset_commands_test.cpp
  LIBS zuv_control_commands zuv_control zuv_control_version_resource zuv_platform_fakes)
