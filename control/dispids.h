#pragma once
// Every automation member of the component with its fixed dispatch identifier: the one table
// that the COM layer exposes the classes through. Each X(name, id, kind) row names a member
// exactly as published; dispid::k<name> is its identifier.
//
// Kinds: kMethod; kProperty (read and write); kReadOnly (read only).
#include <cstdint>
#include <string_view>

namespace zuv::control {

enum class MemberKind { kMethod, kProperty, kReadOnly };

// CorvixCtl (the control's default dispatch interface): its own members. The command families
// add theirs in command_dispids.h; corvix_members.h joins them into the control's whole table.
#define ZUV_CORVIXCTL_MEMBERS(X)                \
  /* Command channel */                         \
  X(DevOpen, 0x60030005, kMethod)               \
  X(DevClose, 0x60030006, kMethod)              \
  X(Notify, 0x60030007, kMethod)                \
  X(AsyncNotify, 0x60030008, kMethod)           \
  X(AppOutput, 0x60030009, kMethod)             \
  X(CallMethod, 0x68030003, kProperty)          \
  X(TimeOut, 0x68030000, kProperty)             \
  /* Reports and status */                      \
  X(App_CleanRapporto, 0x6003002f, kMethod)     \
  X(StampaRapportoZ, 0x60030025, kMethod)       \
  X(StampaRapportoX, 0x60030026, kMethod)       \
  X(StampaRapporti, 0x6003001b, kMethod)        \
  X(App_GetStatus, 0x6003002e, kMethod)         \
  X(GetStatus, 0x6003000a, kMethod)             \
  X(App_StatoEsecuzioneLastCmd, 0x6003003c, kMethod) \
  X(OcxVersione, 0x6803000b, kReadOnly)         \
  /* Lifecycle and descriptive properties */    \
  X(AppVersion, 0x68030004, kProperty)          \
  X(ECRModel, 0x68030002, kReadOnly)            \
  X(BinaryMode, 0x68030001, kReadOnly)

// KesmoService.
#define ZUV_KESMOSERVICE_MEMBERS(X)         \
  X(lpCallMethod, 0x68030000, kProperty)    \
  X(lpTimeOut, 0x68030001, kProperty)       \
  X(LastBufferedResult, 0x68030002, kProperty) \
  X(CmdStartAt, 0x68030003, kProperty)      \
  X(DummyFrames, 0x68030004, kProperty)     \
  X(DeviceLocked, 0x68030005, kProperty)    \
  X(TermReq, 0x68030006, kProperty)         \
  X(RxReceived, 0x68030007, kProperty)      \
  X(WaitResponse, 0x60030008, kMethod)      \
  X(GetField, 0x60030009, kMethod)          \
  X(SaveResult, 0x6003000a, kMethod)        \
  X(CnvBinToHEX, 0x6003000b, kMethod)       \
  X(CnvHEXToBin, 0x6003000c, kMethod)

// The control's event interface.
#define ZUV_CORVIXCTL_EVENTS(X) X(AppData, 1, kMethod)

struct DispatchMember {
  std::string_view name;
  std::int32_t id;
  MemberKind kind;
};

#define ZUV_DISPID_CONSTANT(name, id, kind) inline constexpr std::int32_t k##name = id;
#define ZUV_DISPID_ROW(name, id, kind) DispatchMember{#name, id, MemberKind::kind},

namespace dispid {
ZUV_CORVIXCTL_MEMBERS(ZUV_DISPID_CONSTANT)
}  // namespace dispid

namespace kesmo_dispid {
ZUV_KESMOSERVICE_MEMBERS(ZUV_DISPID_CONSTANT)
}  // namespace kesmo_dispid

namespace event_dispid {
ZUV_CORVIXCTL_EVENTS(ZUV_DISPID_CONSTANT)
}  // namespace event_dispid

inline constexpr DispatchMember kCorvixCtlMembers[] = {ZUV_CORVIXCTL_MEMBERS(ZUV_DISPID_ROW)};
inline constexpr DispatchMember kKesmoServiceMembers[] = {ZUV_KESMOSERVICE_MEMBERS(ZUV_DISPID_ROW)};
inline constexpr DispatchMember kCorvixCtlEvents[] = {ZUV_CORVIXCTL_EVENTS(ZUV_DISPID_ROW)};

#undef ZUV_DISPID_CONSTANT
#undef ZUV_DISPID_ROW

}  // namespace zuv::control
