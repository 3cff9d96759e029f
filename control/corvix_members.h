#pragma once
// The whole dispatch table of CorvixCtl: the control's own members (dispids.h) and those of its
// command families (command_dispids.h). The COM layer exposes the control through this table.
#include "control/command_dispids.h"
#include "control/dispids.h"

namespace zuv::control {

#define ZUV_CORVIXCTL_ALL_MEMBERS(X) \
  ZUV_CORVIXCTL_MEMBERS(X)           \
  ZUV_SALES_COMMAND_MEMBERS(X)       \
  ZUV_PRESET_COMMAND_MEMBERS(X)

#define ZUV_CORVIXCTL_DISPATCH_ROW(name, id, kind) DispatchMember{#name, id, MemberKind::kind},
inline constexpr DispatchMember kCorvixCtlDispatch[] = {ZUV_CORVIXCTL_ALL_MEMBERS(ZUV_CORVIXCTL_DISPATCH_ROW)};
#undef ZUV_CORVIXCTL_DISPATCH_ROW

}  // namespace zuv::control
