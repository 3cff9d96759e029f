/*
 * Constructs the COM face with its interface ID and ProgID.
 */
#include "com/zuv_wm_dll/com_class_comsetting.h"

namespace zuv::com {

ComClass_ComSetting::ComClass_ComSetting() : comsetting_forwarders::Members(IID__Class_ComSetting, kProgId) {}

}  // namespace zuv::com
