#pragma once
// Class_IO: the register-independent operation interface of the driver. Each method runs one
// device procedure in the object's context (by default its thread's: the thread's settings and
// host window, the machine's files) and returns its result. Methods that have no device action
// in this edition do nothing and return false.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"
#include "driver/interface/members.h"

namespace zuv::driver {

class Class_IO {
 public:
  Class_IO();  // works in the calling thread's context (device::ThreadContext)
  // Works in ctx (tests: a context of their own). REQUIRES: what ctx refers to outlives the object.
  explicit Class_IO(device::DriverContext ctx);
  virtual ~Class_IO() = default;

  // The members of driver/interface/members.h, in interface order (the COM layer numbers them
  // from 0x60030000 in this order); SetDeviceRegKey is virtual, so that a COM wrapper's own
  // public entry point is the one the other members call.
  ZUV_CLASS_IO_ROWS(ZUV_MEMBER_DECLARATION, ZUV_VIRTUAL_MEMBER_DECLARATION)

 private:
  device::DriverContext ctx_;
};

}  // namespace zuv::driver
