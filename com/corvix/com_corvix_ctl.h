#pragma once
// Corvix.CorvixCtl: the COM face of zuv::control::CorvixCtl as an ActiveX control: the dual
// interface _CorvixCtl (every member of the control's dispatch table), the event interface
// __CorvixCtl through a connection point, property-change notification (IPropertyNotifySink),
// saved properties in a property bag or a stream, and the container interfaces of a control
// that is invisible at run time (com/toolkit/ole_control.h): windowless in-place activation,
// quick activation, and a small picture of a register drawn while a form is designed.
//
// The methods of _CorvixCtl are forwarders (com/toolkit/forward.h) built from the rows of
// ZUV_CORVIXCTL_ALL_MEMBERS (control/corvix_members.h), but DevOpen and GetStatus, whose
// arguments are the control's own, and the property accessors.
//
// The control lives on the thread that created it, whose message loop runs its timer and its
// waits. It keeps itself alive while one of its methods runs, since a host may release it from
// an event handler during a wait.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "com/toolkit/connection_point.h"
#include "com/toolkit/forward.h"
#include "com/toolkit/ole_control.h"
#include "control/corvix_ctl.h"
#include "control/corvix_members.h"
#include "corvix_idl.h"

namespace zuv::com {

class ComCorvixCtl;

namespace corvix_forwarders {
ZUV_COM_FORWARDERS(ZUV_CORVIXCTL_ALL_MEMBERS)

using Members = Forwarders<ForwardingObject<ComCorvixCtl, _CorvixCtl, control::CorvixCtl, control::dispid::kDevOpen,
                                            control::dispid::kGetStatus>>;
}  // namespace corvix_forwarders

class ComCorvixCtl final : public corvix_forwarders::Members,
                           public InvisibleControl,
                           private control::CorvixEvents,
                           private control::ControlSite {
 public:
  static constexpr const wchar_t* kProgId = L"Corvix.CorvixCtl";
  // Invisible at run time (drawn only at design time), activated in place without a window,
  // never UI-active.
  static constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST |
                                       OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                       OLEMISC_RECOMPOSEONRESIZE | OLEMISC_NOUIACTIVATE;
  // The colour of the register's display in the design-time picture.
  static constexpr COLORREF kPictureDisplayColour = RGB(0, 160, 80);

  ComCorvixCtl();
  ~ComCorvixCtl() override;

  // One IUnknown for every interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // _CorvixCtl: the members that are not forwarders.
  HRESULT STDMETHODCALLTYPE DevOpen(IDispatch** Device, LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetStatus(VARIANT* ExtCode, LONG* result) override;
  HRESULT STDMETHODCALLTYPE get_TimeOut(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_TimeOut(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_BinaryMode(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ECRModel(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_CallMethod(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_CallMethod(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_AppVersion(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AppVersion(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_OcxVersione(VARIANT* value) override;

 protected:
  void* QueryOtherInterface(REFIID riid) override;

 private:
  template <class, class, class, std::int32_t...>
  friend class ForwardingObject;
  control::CorvixCtl& ForwardedCore() { return core_; }
  template <class Body>
  HRESULT RunForwarded(Body&& body) {
    return Run(body);
  }

  // Runs a method body with the control held alive.
  template <class Body>
  HRESULT Run(Body&& body) {
    AddRef();
    HRESULT hr = Call(body);
    Release();
    return hr;
  }

  // InvisibleControl: termination ends a wait in progress and drops the device object (see
  // CorvixCtl::Terminate); whatever extent is asked for, the control keeps 285 by 285 twips;
  // the saved properties are "AppVersion", "ECRModel", "BinaryMode" and "TimeOut".
  void OnClose() override;
  void Resize(Twips requested) override;
  Twips Size() override;
  void DrawDesignTime(HDC dc, const RECT& bounds) override;
  HRESULT LoadProperties(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT SaveProperties(IPropertyBag* bag, bool save_all) override;
  HRESULT LoadProperties(IStream* stream) override;
  HRESULT SaveProperties(IStream* stream) override;
  HRESULT SavedSize(ULARGE_INTEGER* size) override;

  // control::CorvixEvents: raises AppData on every advised sink.
  void AppData(bool& binMode, std::string& inData) override;
  // control::ControlSite: tells the property-change sinks and marks the control dirty.
  void PropertyChanged(const std::string& name) override;

  control::CorvixCtl core_;
  ConnectionPoint events_;
  ConnectionPoint property_changes_;
};

}  // namespace zuv::com
