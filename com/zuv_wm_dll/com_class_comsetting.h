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
#define ZUV_COMSETTING_FORWARDER(name, id, kind, result, params) ZUV_COM_FORWARDER_##kind(name, id)
ZUV_CLASS_COMSETTING_MEMBERS(ZUV_COMSETTING_FORWARDER)
#undef ZUV_COMSETTING_FORWARDER

#define ZUV_COMSETTING_LAYER(name, id, kind, result, params) ZUV_COM_FORWARDER_LAYER_##kind(comsetting_forwarders, name)
using Members = ForwarderStack<ForwardingObject<ComClass_ComSetting, _Class_ComSetting, driver::Class_ComSetting>,
                               ZUV_CLASS_COMSETTING_MEMBERS(ZUV_COMSETTING_LAYER) NoMoreForwarders>::type;
#undef ZUV_COMSETTING_LAYER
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
