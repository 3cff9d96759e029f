#pragma once
// Zuv_WM_DLL.Class_IO: the COM face of zuv::driver::Class_IO. Every member of _Class_IO but
// SetDeviceRegKey is a forwarder (com/toolkit/forward.h) built from its row of
// ZUV_CLASS_IO_MEMBERS (driver/interface/members.h).
#include "com/toolkit/forward.h"
#include "com/zuv_wm_dll/dispids.h"
#include "com/zuv_wm_dll/thread_objects.h"
#include "driver/interface/class_io.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::com {

class ComClass_IO;

namespace io_forwarders {
ZUV_COM_FORWARDERS(ZUV_CLASS_IO_MEMBERS)

// SetDeviceRegKey is written by hand (see ComClass_IO::Core).
using Members =
    Forwarders<ForwardingObject<ComClass_IO, _Class_IO, driver::Class_IO, io_dispid::kSetDeviceRegKey>>;
}  // namespace io_forwarders

class ComClass_IO final : public io_forwarders::Members {
 public:
  static constexpr const wchar_t* kProgId = L"Zuv_WM_DLL.Class_IO";

  ComClass_IO();

  HRESULT STDMETHODCALLTYPE SetDeviceRegKey(VARIANT_BOOL* result) override;

 private:
  // The operations call SetDeviceRegKey after a report or journal download; they reach it
  // through this object's public interface, as a Visual Basic class calls its own method.
  class Core final : public driver::Class_IO {
   public:
    explicit Core(_Class_IO& face) : face_(face) {}
    bool SetDeviceRegKey() override;

   private:
    _Class_IO& face_;
  };

  template <class, class, class, std::int32_t...>
  friend class ForwardingObject;
  driver::Class_IO& ForwardedCore() { return core_; }

  ThreadObjects thread_objects_;  // first in, last out: counts this object until it is gone
  Core core_;
};

}  // namespace zuv::com
