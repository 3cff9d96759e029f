#pragma once
// DriverOperations: what the launcher asks of the driver library, one method per member of
// Class_ComSetting and Class_IO, made from the member rows of driver/interface/members.h (same
// names, same C++ signatures). The program creates one at start-up over the library's objects
// (the shared library's classes on Linux, the registered COM objects on Windows) and hands it
// to start-up and the run; tests give a fake (launcher/testing/fake_driver.h).
//
// Results are the driver's own: a Boolean success, a 16-bit status, a possibly empty serial
// number. A call that cannot be made at all (a COM call that returns a failure, an error that
// escapes the library) throws DriverCallFailed, whose text starts with the member's name; the
// run reads that as the failure of its step.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "driver/interface/members.h"

namespace zuv::launcher {

class DriverCallFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DriverOperations {
 public:
  virtual ~DriverOperations() = default;

#define ZUV_DRIVER_OPERATION(name, id, kind, result, params) \
  virtual result name(ZUV_MEMBER_PARAMETERS(params)) = 0;
  ZUV_CLASS_COMSETTING_MEMBERS(ZUV_DRIVER_OPERATION)
  ZUV_CLASS_IO_MEMBERS(ZUV_DRIVER_OPERATION)
#undef ZUV_DRIVER_OPERATION
};

// The setters of Class_ComSetting that take one file path (the Set...FilePath members), for tables
// that name the path a step sets.
using PathSetter = bool (DriverOperations::*)(const std::string& path);

}  // namespace zuv::launcher
