/*
 * Hosts an ActiveX control, found by ProgID, in a form window. The constructor creates the control
 * in-process and sites it before or after InitNew, as its misc status asks. It then takes the
 * control's IDispatch, connects a Sink to its default event interface and in-place activates it
 * over the client area. Any throw runs Clear, which the destructor also uses. Site answers the
 * control's container calls, records its activation state and serves a few ambient properties, and
 * Sink forwards every event to the form's handler.
 */
#include "com/toolkit/control_host.h"

#include <ocidl.h>
#include <olectl.h>

#include <utility>

#include "com/toolkit/errors.h"
#include "com/toolkit/text.h"

namespace zuv::com {
namespace {

// Builds the exception text. For example, hr E_FAIL gives "ProgID: what (0x80004005)". The ProgID
// is narrowed by copying each wchar_t into a char.
std::string Describe(const wchar_t* prog_id, const char* what, HRESULT hr) {
  char code[16];
  // "0x" plus eight padded uppercase hex digits plus the terminator need 11 of the 16 bytes.
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  std::wstring id(prog_id);
  return std::string(id.begin(), id.end()) + ": " + what + " (" + code + ")";
}

}  // namespace

// The site: the form's side of one control. Reference-counted; HostedControl holds one
// reference, the control another while it is sited.
class HostedControl::Site final : public IOleClientSite,
                                  public IOleInPlaceSiteWindowless,
                                  public IOleControlSite,
                                  public IDispatch {
 public:
  // position_ starts as the window's client rectangle. The control reads it through
  // GetWindowContext and may replace it through OnPosRectChange.
  Site(HWND window, std::wstring name, bool user_mode) : window_(window), name_(std::move(name)), user_mode_(user_mode) {
    GetClientRect(window_, &position_);
  }

  // Both flags are set by the control's activation callbacks and read by
  // HostedControl::in_place_active and windowless.
  bool active = false;
  bool windowless = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered through the IOleClientSite base, so every identity query yields the
    // same pointer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite) ||
               IsEqualIID(riid, IID_IOleInPlaceSiteEx) || IsEqualIID(riid, IID_IOleInPlaceSiteWindowless)) {
      *object = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else if (IsEqualIID(riid, IID_IOleControlSite)) {
      *object = static_cast<IOleControlSite*>(this);
    } else if (IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = --refs_;
    // The destructor is private, so deletion happens only here, when the last reference goes.
    if (refs == 0) delete this;
    return refs;
  }

  // IOleClientSite: no container document, no moniker, nothing to save into.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite: the whole client area of the form is the control's position.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override {
    active = true;
    // Plain activation is windowed; only OnInPlaceActivateEx with ACTIVATE_WINDOWLESS sets
    // windowless.
    windowless = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr) {
      return E_POINTER;
    }
    *frame = nullptr;
    *document = nullptr;
    *position = position_;
    *clip = position_;
    // The frame is the form itself. With no accelerator table, the host translates no keystrokes
    // for the control.
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override {
    active = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override {
    if (position == nullptr) return E_POINTER;
    // The new rectangle is only stored; nothing on the form moves, and the control gets it back at
    // its next GetWindowContext.
    position_ = *position;
    return S_OK;
  }

  // IOleInPlaceSiteEx: a control never becomes UI-active on this form.
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) override {
    if (no_redraw != nullptr) *no_redraw = FALSE;
    active = true;
    windowless = (flags & ACTIVATE_WINDOWLESS) != 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override { return OnInPlaceDeactivate(); }
  // S_FALSE refuses UI activation, so the control stays at most in-place active.
  HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_FALSE; }

  // IOleInPlaceSiteWindowless: painting goes to the form's window; no capture, no focus.
  HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override { return S_OK; }
  // These S_FALSE answers tell the control it holds neither capture nor focus, and they decline
  // requests to take either.
  HRESULT STDMETHODCALLTYPE GetCapture() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetCapture(BOOL) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetFocus() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetFocus(BOOL) override { return S_FALSE; }
  // The rectangle and flags are ignored: the DC covers the whole form window and must come back
  // through ReleaseDC.
  HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD, HDC* dc) override {
    if (dc == nullptr) return E_POINTER;
    *dc = ::GetDC(window_);
    return *dc != nullptr ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override {
    ::ReleaseDC(window_, dc);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT rect, BOOL erase) override {
    ::InvalidateRect(window_, rect, erase);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN region, BOOL erase) override {
    ::InvalidateRgn(window_, region, erase);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override {
    if (result != nullptr) *result = 0;
    // S_FALSE with result 0 tells a windowless control the host did no default processing of the
    // message.
    return S_FALSE;
  }

  // IOleControlSite: no extender, no property pages.
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** extended) override {
    if (extended != nullptr) *extended = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties, by identifier only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Only property gets are served; the ambient properties are read-only here.
    if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (result == nullptr) return E_POINTER;
    VariantInit(result);
    switch (id) {
      case DISPID_AMBIENT_USERMODE:
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = user_mode_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case DISPID_AMBIENT_UIDEAD:
      case DISPID_AMBIENT_SHOWGRABHANDLES:
      case DISPID_AMBIENT_SHOWHATCHING:
      case DISPID_AMBIENT_MESSAGEREFLECT:
        V_VT(result) = VT_BOOL;
        // Grab handles and hatching are true only in design mode (user_mode_ false). UIDead and
        // MessageReflect are always false.
        V_BOOL(result) = id == DISPID_AMBIENT_SHOWGRABHANDLES || id == DISPID_AMBIENT_SHOWHATCHING
                             ? (user_mode_ ? VARIANT_FALSE : VARIANT_TRUE)
                             : VARIANT_FALSE;
        return S_OK;
      case DISPID_AMBIENT_DISPLAYNAME:
        V_VT(result) = VT_BSTR;
        // The caller owns the BSTR. A null from SysAllocString is reported as out of memory.
        V_BSTR(result) = SysAllocString(name_.c_str());
        return V_BSTR(result) != nullptr ? S_OK : E_OUTOFMEMORY;
      case DISPID_AMBIENT_LOCALEID:
        V_VT(result) = VT_I4;
        // The user's default locale is reported, not the thread's.
        V_I4(result) = static_cast<LONG>(GetUserDefaultLCID());
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  ~Site() = default;

  HWND window_;
  std::wstring name_;
  bool user_mode_;
  RECT position_{};
  // The first reference belongs to HostedControl and is dropped in Clear.
  ULONG refs_ = 1;
};

// The form's handler of the control's events: any dispatch identifier goes to the handler.
class HostedControl::Sink final : public IDispatch {
 public:
  Sink(IID events, EventHandler handler) : events_(events), handler_(std::move(handler)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, events_)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Events produce no value, so any result is left VT_EMPTY.
    if (result != nullptr) VariantInit(result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A call without arguments gets an empty DISPPARAMS, so the handler never sees null. Without a
    // handler, every event is a no-op that still succeeds.
    if (handler_) handler_(id, params != nullptr ? params : &none);
    return S_OK;
  }

 private:
  ~Sink() = default;

  const IID events_;
  EventHandler handler_;
  ULONG refs_ = 1;
};

HostedControl::HostedControl(HWND window, const wchar_t* prog_id, Options options) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
  if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control is not registered", hr));
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&object_));
  if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control cannot be created", hr));
  // Every failure after this point goes through Clear, which releases both the object and the
  // site.
  site_ = new Site(window, options.name, options.user_mode);
  try {
    DWORD misc = 0;
    // If GetMiscStatus fails, misc stays 0, which means siting after InitNew.
    object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    const bool site_first = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (site_first) {
      hr = object_->SetClientSite(site_);
      if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control refuses its site", hr));
    }
    IPersistStreamInit* persist = nullptr;
    // A control without IPersistStreamInit is used as created; one with it must succeed in
    // InitNew.
    if (SUCCEEDED(object_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      hr = persist->InitNew();
      persist->Release();
      if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control cannot start from its defaults", hr));
    }
    if (!site_first) {
      hr = object_->SetClientSite(site_);
      if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control refuses its site", hr));
    }
    // The result is ignored; a control that rejects host names is still hosted.
    object_->SetHostNames(options.name.c_str(), options.name.c_str());
    hr = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    if (FAILED(hr)) throw HresultError(hr, Describe(prog_id, "the control has no IDispatch", hr));

    // Events: the control's default source interface, through its connection point.
    IProvideClassInfo2* info = nullptr;
    IConnectionPointContainer* points = nullptr;
    IID events = IID_NULL;
    if (SUCCEEDED(object_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)))) {
      // If there is no default source interface, events stays IID_NULL and no event hookup is done
      // below.
      info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events);
      info->Release();
    }
    if (!IsEqualIID(events, IID_NULL) &&
        SUCCEEDED(object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)))) {
      if (SUCCEEDED(points->FindConnectionPoint(events, &event_point_))) {
        // The sink is created with one reference, and this code releases that reference right
        // after Advise. If Advise fails, nothing else holds the sink and it is deleted; on success
        // the sink lives on only through the references the connection point took.
        Sink* sink = new Sink(events, std::move(options.on_event));
        // Cookie 0 marks "not advised", so Clear skips Unadvise but still releases event_point_.
        if (FAILED(event_point_->Advise(static_cast<IDispatch*>(sink), &event_cookie_))) event_cookie_ = 0;
        sink->Release();
      }
      points->Release();
    }

    RECT position;
    GetClientRect(window, &position);
    // The activation result is stored, not thrown, so a control that fails in-place activation
    // remains hosted.
    activation_ = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, window, &position);
  } catch (...) {
    // A constructor that throws never runs the destructor, so Clear releases whatever was acquired
    // up to the failure.
    Clear();
    throw;
  }
}

HostedControl::~HostedControl() { Clear(); }

// The order of steps matters. Events are disconnected first, so no handler runs during teardown.
// Close comes before SetClientSite(nullptr), so the control can still reach its site while
// closing. The site's own reference goes last. Each pointer is nulled, so a second call does
// nothing.
void HostedControl::Clear() {
  if (event_point_ != nullptr) {
    if (event_cookie_ != 0) event_point_->Unadvise(event_cookie_);
    event_point_->Release();
    event_point_ = nullptr;
    event_cookie_ = 0;
  }
  if (dispatch_ != nullptr) {
    dispatch_->Release();
    dispatch_ = nullptr;
  }
  if (object_ != nullptr) {
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
    object_->Release();
    object_ = nullptr;
  }
  if (site_ != nullptr) {
    site_->Release();
    site_ = nullptr;
  }
}

// Reads false after Clear and until the control reports activation.
bool HostedControl::in_place_active() const { return site_ != nullptr && site_->active; }

bool HostedControl::windowless() const { return site_ != nullptr && site_->windowless; }

}  // namespace zuv::com
