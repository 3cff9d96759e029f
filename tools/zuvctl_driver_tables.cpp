#include "tools/zuvctl_driver_tables.h"

#include "common/com_error.h"
#include "driver/device/comm_control.h"
#include "driver/device/shared_settings.h"
#include "driver/device/thread_context.h"

namespace zuv::tools {

using driver::Class_ComSetting;
using driver::Class_IO;

// Class_IO operations that answer False with no reason of their own; docs/zuvctl.md lists the
// same names (a test holds the two together).
const std::vector<std::string> kNoDeviceAction = {
    "GetDeviceOperatorsFile",          "GetDeviceAllData",
    "SetDeviceRegKey",                 "DoDeviceGenericCommand",
    "Do_VOLA_LoadArticles_Conversion", "Do_VOLA_DumpPeriodArticles_Conversion",
    "ReceiveGenericFileFromEcr",       "DownloadPeriodicArticlesFileFromEcr",
    "ResetAllArticlesFile",
};
const char* const kNoActionReason = "this register has no device action for this operation: nothing was done";

namespace {

void GiveReasons(OperationTable& table) {
  for (Operation& op : table.operations) {
    for (const std::string& name : kNoDeviceAction)
      if (op.name == name) op.false_reason = kNoActionReason;
  }
}

// CloseDevice that lost what the line owed at its end (an emu+save image not written back)
// fails with the reason the device object kept, instead of a bare False.
Operation CloseDeviceEntry(Class_IO& o) {
  Operation op = Bind(o, "CloseDevice", &Class_IO::CloseDevice);
  op.invoke = [&o](std::vector<Value>&) -> std::optional<Value> {
    const bool closed = o.CloseDevice();
    if (!closed) {
      const std::string why =
          driver::device::ThreadContext().form().PortakDev1->CloseError();
      if (!why.empty()) throw ComError(ErrorKind::kFailed, why);
    }
    return Value(closed);
  };
  return op;
}

}  // namespace

// One entry per member row (driver/interface/members.h), named and with parameters as the row.
#define ZUV_ZUVCTL_ENTRY(name, id, kind, result, params) \
  Bind(o, #name, &C::name, {ZUV_MEMBER_PARAMETER_NAMES(params)}),

OperationTable ComSettingTable(Class_ComSetting& o) {
  using C = Class_ComSetting;
  return {"Class_ComSetting", {ZUV_CLASS_COMSETTING_MEMBERS(ZUV_ZUVCTL_ENTRY)}};
}

OperationTable ClassIOTable(Class_IO& o) {
  using C = Class_IO;
  OperationTable table{"Class_IO", {ZUV_CLASS_IO_MEMBERS(ZUV_ZUVCTL_ENTRY)}};
  for (Operation& op : table.operations)
    if (op.name == "CloseDevice") op = CloseDeviceEntry(o);
  GiveReasons(table);
  return table;
}

#undef ZUV_ZUVCTL_ENTRY

}  // namespace zuv::tools
