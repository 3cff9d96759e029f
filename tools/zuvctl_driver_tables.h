#pragma once
// zuvctl's tables for the driver's two classes, every operation in interface order.
#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include "tools/zuvctl_dispatch.h"

namespace zuv::tools {

OperationTable ComSettingTable(driver::Class_ComSetting& object);
OperationTable ClassIOTable(driver::Class_IO& object);

}  // namespace zuv::tools
