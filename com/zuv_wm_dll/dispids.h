#pragma once
// Every automation member of the driver library's classes with its fixed dispatch identifier,
// in the form of control/dispids.h, made from the member rows of driver/interface/members.h
// (each names a member exactly as published, and as the C++ member of zuv::driver that it
// calls is named). comsetting_dispid::k<name> and io_dispid::k<name> are the identifiers for
// the library's own late-bound callers and tests.
#include <cstdint>

#include "control/dispids.h"
#include "driver/interface/members.h"

namespace zuv::com {

#define ZUV_DRIVER_DISPID_CONSTANT(name, id, kind, result, params) inline constexpr std::int32_t k##name = id;
#define ZUV_DRIVER_DISPID_ROW(name, id, kind, result, params) control::DispatchMember{#name, id, control::MemberKind::kind},

namespace comsetting_dispid {
ZUV_CLASS_COMSETTING_MEMBERS(ZUV_DRIVER_DISPID_CONSTANT)
}  // namespace comsetting_dispid

namespace io_dispid {
ZUV_CLASS_IO_MEMBERS(ZUV_DRIVER_DISPID_CONSTANT)
}  // namespace io_dispid

inline constexpr control::DispatchMember kClassComSettingMembers[] = {ZUV_CLASS_COMSETTING_MEMBERS(ZUV_DRIVER_DISPID_ROW)};
inline constexpr control::DispatchMember kClassIOMembers[] = {ZUV_CLASS_IO_MEMBERS(ZUV_DRIVER_DISPID_ROW)};

#undef ZUV_DRIVER_DISPID_CONSTANT
#undef ZUV_DRIVER_DISPID_ROW

}  // namespace zuv::com
