#pragma once
// zuvctl's tables for the driver's two classes, every operation in interface order.
#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include <string>
#include <vector>

#include "tools/zuvctl_dispatch.h"

namespace zuv::tools {

OperationTable ComSettingTable(driver::Class_ComSetting& object);
OperationTable ClassIOTable(driver::Class_IO& object);

// The Class_IO operations that answer False with no reason of their own, by name: those with
// no device action for this register. zuvctl prints the reason on standard error after their
// False.
extern const std::vector<std::string> kNoDeviceAction;

}  // namespace zuv::tools
