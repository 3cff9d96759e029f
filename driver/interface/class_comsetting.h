#pragma once
// Class_ComSetting: the driver's settings object. It stores everything in the SharedSettings
// of its context (by default its thread's, shared with every Class_IO of the thread) and
// reports the driver's fixed identity. No operation touches the register and no setter
// validates its value.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"
#include "driver/interface/members.h"

namespace zuv::driver {

class Class_ComSetting {
 public:
  Class_ComSetting();  // works in the calling thread's context (device::ThreadContext)
  // Works in ctx: its settings, and its path style for the default file paths. REQUIRES: what
  // ctx refers to outlives the object.
  explicit Class_ComSetting(device::DriverContext ctx);

  // The members of driver/interface/members.h, in interface order (the COM layer numbers them
  // from 0x60030000 in this order).
  ZUV_CLASS_COMSETTING_MEMBERS(ZUV_MEMBER_DECLARATION)

 private:
  device::DriverContext ctx_;
  SharedSettings& s_;  // ctx_.settings
};

}  // namespace zuv::driver
