#pragma once
// The program's driver: the driver library's Class_IO and Class_ComSetting objects, created
// once at start-up (on Linux from the shared library libZuv_WM_DLL.so, on Windows through COM
// from the registered Zuv_WM_DLL). One file per system implements it.
#include <memory>
#include <string>

#include "launcher/driver_operations.h"

namespace zuv::launcher {

// Creates Class_IO, then Class_ComSetting. Null, with *error saying why, when either cannot
// be created.
std::unique_ptr<DriverOperations> CreateDriver(std::string* error);

}  // namespace zuv::launcher
