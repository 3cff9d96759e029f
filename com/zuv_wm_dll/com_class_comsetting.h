#pragma once
// Zuv_WM_DLL.Class_ComSetting: the COM face of zuv::driver::Class_ComSetting. Every member of
// _Class_ComSetting is a forwarder (com/toolkit/forward.h) built from its row of
// ZUV_CLASS_COMSETTING_MEMBERS (driver/interface/members.h).
#include "com/toolkit/forward.h"
#include "com/zuv_wm_dll/dispids.h"
#include "com/zuv_wm_dll/thread_objects.h"
#include "driver/interface/class_comsetting.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::com {

class ComClass_ComSetting;

namespace comsetting_forwarders {
ZUV_COM_FORWARDERS(ZUV_CLASS_COMSETTING_MEMBERS)

using Members = Forwarders<ForwardingObject<ComClass_ComSetting, _Class_ComSetting, driver::Class_ComSetting>>;
}  // namespace comsetting_forwarders

class ComClass_ComSetting final : public comsetting_forwarders::Members {
 public:
  static constexpr const wchar_t* kProgId = L"Zuv_WM_DLL.Class_ComSetting";

  ComClass_ComSetting();

 private:
  template <class, class, class, std::int32_t...>
  friend class ForwardingObject;
  driver::Class_ComSetting& ForwardedCore() { return core_; }

  ThreadObjects thread_objects_;  // first in, last out: counts this object until it is gone
  driver::Class_ComSetting core_;
};

}  // namespace zuv::com
