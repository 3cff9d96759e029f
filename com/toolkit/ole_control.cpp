/*
 * Implements the container side of a control that has no window. Most IOleObject, view and
 * in-place methods give fixed answers, and the state that matters sits in a few fields. The client
 * site, and the UserMode read from it, decide whether Draw paints. ActivateInPlace picks the
 * richest in-place site and stores it with its kind, which InPlaceDeactivate, SetObjectRects and
 * SetUserMode then consult. Sizes cross the interface in HIMETRIC while the derived class keeps
 * twips. Persistence wraps the derived load and save bodies with null checks and the dirty flag.
 */
#include "com/toolkit/ole_control.h"

#include <cmath>
#include <cstddef>

#include "com/toolkit/dispatch.h"

namespace zuv::com {
namespace {

// HIMETRIC (0.01 mm) and twips (1/1440 inch).
LONG TwipsToHimetric(LONG twips) { return static_cast<LONG>(std::lround(twips * 2540.0 / 1440.0)); }
// Both conversions round to nearest, so a round trip can drift by one unit: 1 HIMETRIC becomes 1
// twip (0.567 rounded) and comes back as 2 HIMETRIC (1.764 rounded).
LONG HimetricToTwips(LONG himetric) { return static_cast<LONG>(std::lround(himetric * 1440.0 / 2540.0)); }

// Pixels per logical inch of the screen; 96 when no screen can be asked (a session without a
// display).
int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  // GetDC fails in a session without a display; no DC was obtained, so nothing is released.
  if (screen == nullptr) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // A zero or negative answer is treated like a missing screen.
  return dpi > 0 ? dpi : 96;
}

// Asks the screen on every call. At 96 dpi, 1440 twips (one inch) give 96 pixels; at 144 dpi, 720
// twips give 72.
LONG TwipsToPixels(LONG twips) { return static_cast<LONG>(std::lround(twips * ScreenPixelsPerInch() / 1440.0)); }

}  // namespace

// Drops the references this object took on the in-place site, view sink, advise holder and client
// site; the connection points in points_ are not owned and are left alone.
InvisibleControl::~InvisibleControl() {
  if (in_place_site_ != nullptr) in_place_site_->Release();
  if (view_sink_ != nullptr) view_sink_->Release();
  if (advise_holder_ != nullptr) advise_holder_->Release();
  if (site_ != nullptr) site_->Release();
}

// Returns an unreferenced pointer for the control class's QueryInterface to AddRef. Where several
// requested interfaces share a base, the static_cast picks one path. This also settles IOleWindow,
// which is a base of two of the inherited interfaces.
void* InvisibleControl::QueryControlInterface(REFIID riid) {
  if (IsEqualIID(riid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2)) {
    return static_cast<IProvideClassInfo2*>(this);
  }
  if (IsEqualIID(riid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  if (IsEqualIID(riid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject) ||
      IsEqualIID(riid, IID_IOleInPlaceObjectWindowless)) {
    return static_cast<IOleInPlaceObjectWindowless*>(this);
  }
  if (IsEqualIID(riid, IID_IOleInPlaceActiveObject)) return static_cast<IOleInPlaceActiveObject*>(this);
  if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2)) return static_cast<IViewObject2*>(this);
  if (IsEqualIID(riid, IID_IQuickActivate)) return static_cast<IQuickActivate*>(this);
  if (IsEqualIID(riid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
  if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit)) {
    return static_cast<IPersistStreamInit*>(this);
  }
  return nullptr;
}

// ---- Connection points and class information ----------------------------------------------

HRESULT InvisibleControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // Enumeration is not offered, but the out pointer is still cleared so the caller never reads an
  // unset value.
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT InvisibleControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  // Searches in the order the points were added and stops at the first match; the caller receives
  // its own reference.
  for (ConnectionPoint* candidate : points_) {
    if (IsEqualIID(riid, candidate->iid())) {
      candidate->AddRef();
      *point = candidate;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT InvisibleControl::GetClassInfo(ITypeInfo** info) { return ServerTypeInfo(clsid_, info); }

HRESULT InvisibleControl::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  // Only the default source interface is known; any other kind leaves *guid untouched.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = events_;
  return S_OK;
}

// ---- Container ------------------------------------------------------------------------------

HRESULT InvisibleControl::SetClientSite(IOleClientSite* site) {
  // A null site means the container is letting go, so in-place activation ends first, while
  // in_place_site_ is still usable.
  if (site == nullptr) InPlaceDeactivate();
  // AddRef before Release, so setting the same site again cannot drop its last reference in
  // between.
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  // A new site may report a different UserMode; with a null site the current mode is kept.
  if (site_ != nullptr) ReadUserMode();
  return S_OK;
}

HRESULT InvisibleControl::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  // The caller gets its own reference, or null with S_OK when no site is set.
  if (site_ != nullptr) site_->AddRef();
  *site = site_;
  return S_OK;
}

HRESULT InvisibleControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT InvisibleControl::Close(DWORD) {
  // Advise sinks hear of the close last, after the derived class has done its own closing work;
  // the save option is ignored.
  InPlaceDeactivate();
  OnClose();
  if (advise_holder_ != nullptr) advise_holder_->SendOnClose();
  return S_OK;
}

HRESULT InvisibleControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT InvisibleControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT InvisibleControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT InvisibleControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT InvisibleControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT position) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE: {
      // A site passed with the verb wins over the stored client site. The position is stored only
      // if activation really happened, because ActivateInPlace also returns S_OK when it finds no
      // usable site.
      const HRESULT hr = ActivateInPlace(site != nullptr ? site : site_);
      if (SUCCEEDED(hr) && position != nullptr && in_place_active()) position_ = *position;
      return hr;
    }
    case OLEIVERB_HIDE:
      return S_OK;
    default:
      // Positive verb numbers give OLEOBJ_S_INVALIDVERB; unhandled negative ones, such as
      // OLEIVERB_DISCARDUNDOSTATE, give E_NOTIMPL.
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT InvisibleControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs != nullptr) *verbs = nullptr;
  // No verbs to list; the out pointer is cleared.
  return OLEOBJ_E_NOVERBS;
}

HRESULT InvisibleControl::Update() { return S_OK; }

HRESULT InvisibleControl::IsUpToDate() { return S_OK; }

HRESULT InvisibleControl::GetUserClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT InvisibleControl::GetUserType(DWORD, LPOLESTR* type) {
  if (type != nullptr) *type = nullptr;
  // OLE_S_USEREG tells the caller to take the user type name from the registry entries of the
  // class.
  return OLE_S_USEREG;
}

HRESULT InvisibleControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  // Converts the request to twips and hands it to Resize, which may keep another size; GetExtent
  // reports what was kept. Example: 2540 x 1270 HIMETRIC requests 1440 x 720 twips.
  Resize({HimetricToTwips(size->cx), HimetricToTwips(size->cy)});
  return S_OK;
}

HRESULT InvisibleControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  const Twips twips = Size();
  // Example: a control of 1440 x 720 twips reports 2540 x 1270 HIMETRIC.
  size->cx = TwipsToHimetric(twips.width);
  size->cy = TwipsToHimetric(twips.height);
  return S_OK;
}

HRESULT InvisibleControl::Advise(IAdviseSink* sink, DWORD* connection) {
  // The holder is created on the first Advise, so a control nobody watches never makes one; Close,
  // Unadvise, EnumAdvise and the destructor all allow for its absence.
  if (advise_holder_ == nullptr) {
    HRESULT hr = CreateOleAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, connection);
}

HRESULT InvisibleControl::Unadvise(DWORD connection) {
  // Without a holder no connection can exist.
  return advise_holder_ == nullptr ? OLE_E_NOCONNECTION : advise_holder_->Unadvise(connection);
}

HRESULT InvisibleControl::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
  // With no holder there is nothing to enumerate: S_OK and a null enumerator.
  return advise_holder_ == nullptr ? S_OK : advise_holder_->EnumAdvise(advise);
}

HRESULT InvisibleControl::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = misc_status_;
  return S_OK;
}

HRESULT InvisibleControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

HRESULT InvisibleControl::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  // No accelerator table, so the container routes no keys to the control.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT InvisibleControl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT InvisibleControl::OnAmbientPropertyChange(DISPID id) {
  // DISPID_UNKNOWN means any ambient property may have changed, so UserMode is read again then
  // too; other properties do not affect the control.
  if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) ReadUserMode();
  return S_OK;
}

HRESULT InvisibleControl::FreezeEvents(BOOL) { return S_OK; }

// ---- In-place activation --------------------------------------------------------------------

HRESULT InvisibleControl::ActivateInPlace(IOleClientSite* site) {
  // When already active, or given no site, this succeeds with nothing done, so repeating an
  // activating verb does no harm.
  if (in_place_active() || site == nullptr) return S_OK;
  IOleInPlaceSite* in_place = nullptr;
  SiteKind kind = SiteKind::kPlain;
  IOleInPlaceSiteWindowless* windowless = nullptr;
  // A windowless site is preferred, but only if it agrees to windowless activation; otherwise its
  // reference is dropped and the next kind is tried.
  if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&windowless)))) {
    if (windowless->CanWindowlessActivate() == S_OK) {
      in_place = windowless;
      kind = SiteKind::kWindowless;
    } else {
      windowless->Release();
    }
  }
  if (in_place == nullptr) {
    IOleInPlaceSiteEx* ex = nullptr;
    // Then IOleInPlaceSiteEx, then plain IOleInPlaceSite. The pointer kept is the one of the kind
    // found, which later calls cast back to that kind by site_kind_.
    if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteEx, reinterpret_cast<void**>(&ex)))) {
      in_place = ex;
      kind = SiteKind::kEx;
    } else if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place)))) {
      return S_OK;  // a container without in-place sites only keeps the control
    }
  }
  // A site that refuses activation gets back the reference taken above, so this path holds
  // nothing.
  if (in_place->CanInPlaceActivate() != S_OK) {
    in_place->Release();
    return E_FAIL;
  }
  BOOL no_redraw = FALSE;
  HRESULT hr = S_OK;
  switch (kind) {
    case SiteKind::kWindowless:
      hr = static_cast<IOleInPlaceSiteWindowless*>(in_place)->OnInPlaceActivateEx(&no_redraw, ACTIVATE_WINDOWLESS);
      break;
    case SiteKind::kEx:
      hr = static_cast<IOleInPlaceSiteEx*>(in_place)->OnInPlaceActivateEx(&no_redraw, 0);
      break;
    case SiteKind::kPlain:
      hr = in_place->OnInPlaceActivate();
      break;
  }
  if (FAILED(hr)) {
    in_place->Release();
    return hr;
  }
  // From here the reference from QueryInterface belongs to in_place_site_; InPlaceDeactivate or
  // the destructor releases it.
  in_place_site_ = in_place;
  site_kind_ = kind;
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = nullptr;
  RECT position{}, clip{};
  OLEINPLACEFRAMEINFO frame_info{};
  frame_info.cb = sizeof frame_info;
  // Only the position rectangle is kept. The frame and document windows are released at once,
  // since a control that never becomes UI-active needs no menus or borders from them.
  if (SUCCEEDED(in_place->GetWindowContext(&frame, &document, &position, &clip, &frame_info))) {
    position_ = position;
  }
  if (frame != nullptr) frame->Release();
  if (document != nullptr) document->Release();
  // At design time a windowless site is asked to repaint, so the picture appears at once; at run
  // time there is nothing to show.
  if (!user_mode_ && kind == SiteKind::kWindowless) {
    static_cast<IOleInPlaceSiteWindowless*>(in_place)->InvalidateRect(nullptr, TRUE);
  }
  return S_OK;
}

HRESULT InvisibleControl::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = nullptr;
  // No window exists, so the handle is null and the call fails.
  return E_FAIL;
}

HRESULT InvisibleControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT InvisibleControl::InPlaceDeactivate() {
  // in_place_site_ is cleared before the site is told. A call back into this method from the
  // notification then finds the control inactive and returns at once.
  if (in_place_site_ == nullptr) return S_OK;
  IOleInPlaceSite* site = in_place_site_;
  in_place_site_ = nullptr;
  if (site_kind_ == SiteKind::kPlain) {
    site->OnInPlaceDeactivate();
  } else {
    // Ex and windowless sites both take OnInPlaceDeactivateEx, because IOleInPlaceSiteWindowless
    // derives from IOleInPlaceSiteEx.
    static_cast<IOleInPlaceSiteEx*>(site)->OnInPlaceDeactivateEx(TRUE);
  }
  site->Release();
  return S_OK;
}

HRESULT InvisibleControl::UIDeactivate() { return S_OK; }

HRESULT InvisibleControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  position_ = *position;
  // The control keeps its own size: the site is told the rectangle it really takes.
  if (in_place_site_ != nullptr && !adjusting_position_) {
    const Twips size = Size();
    // Keeps the top-left corner and puts the control's own size, in screen pixels, in place of the
    // one given. Example at 96 dpi: a 480 x 480 twip control placed at (10,20) takes
    // (10,20)-(42,52).
    RECT kept{position->left, position->top, position->left + TwipsToPixels(size.width),
              position->top + TwipsToPixels(size.height)};
    // The site is told only when its rectangle differs, so a matching rectangle causes no extra
    // call.
    if (!EqualRect(&kept, position)) {
      adjusting_position_ = true;
      in_place_site_->OnPosRectChange(&kept);
      adjusting_position_ = false;
    }
  }
  return S_OK;
}

// The control never becomes UI-active, so there is nothing to undo.
HRESULT InvisibleControl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

HRESULT InvisibleControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  if (result != nullptr) *result = 0;
  // S_FALSE reports the message as not handled, leaving it to the container; the result is zeroed.
  return S_FALSE;
}

HRESULT InvisibleControl::GetDropTarget(IDropTarget** target) {
  if (target != nullptr) *target = nullptr;
  return E_NOTIMPL;
}

// S_FALSE: no key is translated, so the container goes on processing the message.
HRESULT InvisibleControl::TranslateAccelerator(LPMSG) { return S_FALSE; }

HRESULT InvisibleControl::OnFrameWindowActivate(BOOL) { return S_OK; }

HRESULT InvisibleControl::OnDocWindowActivate(BOOL) { return S_OK; }

HRESULT InvisibleControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

HRESULT InvisibleControl::EnableModeless(BOOL) { return S_OK; }

// ---- Drawing and ambient properties -----------------------------------------------------------

HRESULT InvisibleControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                               BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  // Only the content aspect has a picture.
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (dc == nullptr) return E_INVALIDARG;
  RECT area;
  // Bounds from the caller win. Without them, a windowless in-place control uses the position from
  // activation or SetObjectRects. Every other case has no area to draw into.
  if (bounds != nullptr) {
    area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  } else if (in_place_active() && site_kind_ == SiteKind::kWindowless) {
    area = position_;
  } else {
    return E_INVALIDARG;
  }
  // At run time Draw succeeds and paints nothing.
  if (!user_mode_) DrawDesignTime(dc, area);
  return S_OK;
}

HRESULT InvisibleControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors == nullptr) return E_POINTER;
  *colors = nullptr;
  // S_FALSE with a null palette: the control names no colour set.
  return S_FALSE;
}

HRESULT InvisibleControl::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze != nullptr) *freeze = 0;
  return E_NOTIMPL;
}

HRESULT InvisibleControl::Unfreeze(DWORD) { return E_NOTIMPL; }

// Replaces the single view sink, taking the new reference before releasing the old one; a null
// sink removes it. The aspects are kept so that SetUserMode notifies the sink only if it asked for
// content.
HRESULT InvisibleControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  if (sink != nullptr) sink->AddRef();
  if (view_sink_ != nullptr) view_sink_->Release();
  view_sink_ = sink;
  view_aspects_ = aspects;
  view_flags_ = flags;
  return S_OK;
}

HRESULT InvisibleControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) *aspects = view_aspects_;
  if (flags != nullptr) *flags = view_flags_;
  if (sink != nullptr) {
    // The caller gets its own reference, or null.
    if (view_sink_ != nullptr) view_sink_->AddRef();
    *sink = view_sink_;
  }
  return S_OK;
}

// The view's extent is the same as IOleObject's, whatever the index or target device.
HRESULT InvisibleControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) { return GetExtent(aspect, size); }

void InvisibleControl::ReadUserMode() {
  // Run mode is the default, so a container that cannot answer never shows the design-time
  // picture.
  bool user_mode = true;
  IDispatch* ambient = nullptr;
  if (site_ != nullptr && SUCCEEDED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    // The property is coerced in place to VT_BOOL, so an answer of an integer or another type
    // still counts; any failure keeps the default.
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                  &value, nullptr, nullptr)) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BOOL))) {
      user_mode = V_BOOL(&value) != VARIANT_FALSE;
    }
    // Frees whatever the container returned, also after a failed coercion.
    VariantClear(&value);
    ambient->Release();
  }
  SetUserMode(user_mode);
}

void InvisibleControl::SetUserMode(bool user_mode) {
  // Setting the current mode again sends no notifications.
  if (user_mode == user_mode_) return;
  user_mode_ = user_mode;
  // The picture appears or goes.
  if (view_sink_ != nullptr && (view_aspects_ & DVASPECT_CONTENT) != 0) view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
  // A windowless in-place control also asks its site to repaint, since it has no window of its own
  // to invalidate.
  if (in_place_site_ != nullptr && site_kind_ == SiteKind::kWindowless) {
    static_cast<IOleInPlaceSiteWindowless*>(in_place_site_)->InvalidateRect(nullptr, TRUE);
  }
}

// ---- Quick activation -----------------------------------------------------------------------

HRESULT InvisibleControl::Connect(const IID& iid, IUnknown* sink, DWORD* cookie) {
  // The first point for iid takes the sink. Without one the result is CONNECT_E_NOCONNECTION,
  // which QuickActivate ignores, leaving that cookie at 0.
  for (ConnectionPoint* point : points_) {
    if (IsEqualIID(point->iid(), iid)) return point->Advise(sink, cookie);
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT InvisibleControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (container == nullptr || control == nullptr) return E_POINTER;
  // Containers written for older headers pass shorter records; the fields read here are in
  // every version.
  if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) + sizeof(DWORD) || control->cbSize < sizeof(QACONTROL)) {
    return E_INVALIDARG;
  }
  // The out record is filled before any sink is connected, so a sink that cannot be connected
  // leaves its cookie at 0.
  control->dwMiscStatus = misc_status_;
  control->dwViewStatus = 0;  // transparent: nothing is drawn at run time
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  // Replaces the client site as SetClientSite does, but without asking it for UserMode, since the
  // ambient flags carry it; a null site keeps the current one.
  if (container->pClientSite != nullptr) {
    container->pClientSite->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = container->pClientSite;
  }
  // Set before the advise sink below, so only a sink registered earlier hears of a mode change;
  // flags without QACONTAINER_USERMODE mean design mode.
  SetUserMode((container->dwAmbientFlags & QACONTAINER_USERMODE) != 0);
  // Registers for content with no flags, the same as IViewObject::SetAdvise from the container
  // would.
  if (container->pAdviseSink != nullptr) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  if (container->pPropertyNotifySink != nullptr) {
    Connect(IID_IPropertyNotifySink, container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  }
  // The event sink goes to the point of the default source interface given to the constructor.
  if (container->pUnkEventSink != nullptr) Connect(events_, container->pUnkEventSink, &control->dwEventCookie);
  return S_OK;
}

HRESULT InvisibleControl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }

HRESULT InvisibleControl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

// ---- Saved properties -----------------------------------------------------------------------

HRESULT InvisibleControl::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

HRESULT InvisibleControl::InitNew() { return S_OK; }

HRESULT InvisibleControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (bag == nullptr) return E_POINTER;
  const HRESULT hr = LoadProperties(bag, log);
  // Only a successful load clears the dirty flag; a failed one leaves it as it was.
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT InvisibleControl::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) {
  if (bag == nullptr) return E_POINTER;
  const HRESULT hr = SaveProperties(bag, save_all != FALSE);
  // clear_dirty takes effect only when the save succeeded, so after a failed save the changes stay
  // marked.
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

// S_OK when MarkDirty has been called since the last successful load or clearing save.
HRESULT InvisibleControl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT InvisibleControl::Load(LPSTREAM stream) {
  if (stream == nullptr) return E_POINTER;
  const HRESULT hr = LoadProperties(stream);
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT InvisibleControl::Save(LPSTREAM stream, BOOL clear_dirty) {
  if (stream == nullptr) return E_POINTER;
  const HRESULT hr = SaveProperties(stream);
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

HRESULT InvisibleControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  // The maximum comes from the derived class; beyond the pointer, nothing is checked here.
  return SavedSize(size);
}

}  // namespace zuv::com
