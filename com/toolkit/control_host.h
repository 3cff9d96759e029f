#pragma once
// A control placed on a window of its host, as a form places one: the container's side of the
// control's container interfaces. The host window is the form; the site offers the control
// IOleClientSite, windowless in-place activation (IOleInPlaceSiteWindowless, so also
// IOleInPlaceSiteEx and IOleInPlaceSite), IOleControlSite and the ambient properties through
// IDispatch (UserMode, UIDead, ShowGrabHandles, ShowHatching, DisplayName, LocaleID), and sinks
// the control's default events.
//
// Placing follows the usual order: the client site first when the control's misc status asks
// for it, a new set of properties (InitNew), host names, the control's own extent, the event
// sink, then in-place activation. Letting go closes the control (OLECLOSE_NOSAVE) and takes
// the site away, which ends the references between them.
//
// Called only on the thread that created it, the window's.
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <functional>
#include <string>

namespace zuv::com {

class HostedControl {
 public:
  // An event of the control: its dispatch identifier and arguments (in reverse order, as
  // IDispatch::Invoke receives them).
  using EventHandler = std::function<void(DISPID id, DISPPARAMS* params)>;

  struct Options {
    std::wstring name;        // the control's name on the form (its DisplayName)
    bool user_mode = true;    // false while a form is designed
    EventHandler on_event;    // may be empty: events are received and dropped
  };

  // Creates the registered control prog_id in process and places it on window. Throws
  // HresultError naming prog_id when it cannot be created, sited or initialised. A control
  // that refuses activation in place stays placed and usable (activated() tells).
  HostedControl(HWND window, const wchar_t* prog_id, Options options);
  ~HostedControl();
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  // The control's IDispatch (not AddRef'd), valid as long as this object.
  IDispatch* dispatch() const { return dispatch_; }
  // The result of the in-place activation.
  HRESULT activation() const { return activation_; }
  // True while the control is active in place in the site, and whether without a window.
  bool in_place_active() const;
  bool windowless() const;
  // Whether the event sink is connected to the control.
  bool events_connected() const { return event_cookie_ != 0; }

 private:
  class Site;
  class Sink;

  // Lets go of the control and the site (also of a half-placed control).
  void Clear();

  Site* site_ = nullptr;
  IOleObject* object_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  IConnectionPoint* event_point_ = nullptr;
  DWORD event_cookie_ = 0;
  HRESULT activation_ = E_FAIL;
};

}  // namespace zuv::com
