#pragma once
// The container face of a control that is invisible at run time: IOleObject, IOleControl,
// IProvideClassInfo2, IConnectionPointContainer, windowless in-place activation
// (IOleInPlaceObjectWindowless, IOleInPlaceActiveObject), drawing (IViewObject2), quick
// activation (IQuickActivate) and the plumbing of IPersistPropertyBag and IPersistStreamInit
// (null pointers, the dirty flag, the class identifier). The control class derives from it
// beside its dispatch object, answers its interfaces through QueryControlInterface and
// supplies what is its own: what closing does, its size, its design-time picture, and how its
// properties are read and written.
//
// In place, the control has no window of its own and never becomes UI-active: it asks a
// windowless site first (IOleInPlaceSiteWindowless), and takes a plain IOleInPlaceSite when
// that is all the container offers. It draws only at design time, when the container's
// ambient UserMode is false (read through the site's IDispatch, or given by QuickActivate); a
// container that does not tell is taken to run the form.
//
// IUnknown is the control class's: it overrides QueryInterface, AddRef and Release once for
// all its interfaces. Called only on the control's thread.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "com/toolkit/connection_point.h"

namespace zuv::com {

class InvisibleControl : public IConnectionPointContainer,
                         public IProvideClassInfo2,
                         public IOleObject,
                         public IOleControl,
                         public IOleInPlaceObjectWindowless,
                         public IOleInPlaceActiveObject,
                         public IViewObject2,
                         public IQuickActivate,
                         public IPersistPropertyBag,
                         public IPersistStreamInit {
 public:
  // A size in twips (1/1440 inch), the unit of the control's own extent.
  struct Twips {
    LONG width = 0;
    LONG height = 0;
  };

  // IConnectionPointContainer: the points added with AddConnectionPoint.
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IProvideClassInfo2: the class's type information and its default source interface.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  // Leaves in-place activation, then calls OnClose.
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  // OLEIVERB_INPLACEACTIVATE, SHOW, PRIMARY, UIACTIVATE and OPEN activate the control in place
  // in the site given (or the client site); HIDE does nothing. With no site the verbs succeed
  // and do nothing.
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                                   LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
  // The extent in HIMETRIC (0.01 mm), converted from and to the control's twips (Resize, Size).
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow (of both in-place interfaces): no window, E_FAIL.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

  // IOleInPlaceObject and IOleInPlaceObjectWindowless: the position is kept for drawing; no
  // window message is handled.
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** target) override;

  // IOleInPlaceActiveObject: no accelerators, no borders.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IViewObject2: DVASPECT_CONTENT only. Draw paints the design-time picture into bounds (or,
  // with none, the in-place position) when UserMode is false, and nothing at run time. One
  // advise sink, told when the picture changes.
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* target, HDC target_dc,
                                 HDC dc, LPCRECTL bounds, LPCRECTL window_bounds,
                                 BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR), ULONG_PTR cont_arg) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* target,
                                        HDC target_dc, LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;

  // IQuickActivate: takes the client site, the view's advise sink, the property-change and
  // event sinks (advised on the connection points of those interfaces) and UserMode from the
  // container in one call, and answers the misc status and the cookies.
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

  // IOleControl: no mnemonics; a change of UserMode (or of every ambient property) is read
  // again from the site.
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IPersist, IPersistPropertyBag and IPersistStreamInit: a load clears the dirty flag, a
  // save clears it when asked to.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // A new control starts from the defaults it was created with.
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clear_dirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

 protected:
  // clsid: the control's class; events: its default source interface; misc_status: the
  // OLEMISC flags it is registered with.
  InvisibleControl(const CLSID& clsid, const IID& events, DWORD misc_status)
      : clsid_(clsid), events_(events), misc_status_(misc_status) {}
  InvisibleControl(const InvisibleControl&) = delete;
  InvisibleControl& operator=(const InvisibleControl&) = delete;
  virtual ~InvisibleControl();

  // The interface riid among the ones above (not AddRef'd), or nullptr.
  void* QueryControlInterface(REFIID riid);

  // A connection point of the object, found by FindConnectionPoint; it must live as long as
  // the object.
  void AddConnectionPoint(ConnectionPoint& point) { points_.push_back(&point); }

  void MarkDirty() { dirty_ = true; }

  // The container's ambient UserMode: false while a form is being designed.
  bool user_mode() const { return user_mode_; }
  // True between in-place activation and deactivation.
  bool in_place_active() const { return in_place_site_ != nullptr; }

  // What the control does on IOleObject::Close.
  virtual void OnClose() = 0;
  // Takes a requested size; the control may keep another one.
  virtual void Resize(Twips requested) = 0;
  virtual Twips Size() = 0;
  // Paints the design-time picture into bounds (device units of dc).
  virtual void DrawDesignTime(HDC dc, const RECT& bounds) = 0;
  // The persistence bodies (the arguments are not null). Each returns the call's result.
  virtual HRESULT LoadProperties(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT SaveProperties(IPropertyBag* bag, bool save_all) = 0;
  virtual HRESULT LoadProperties(IStream* stream) = 0;
  virtual HRESULT SaveProperties(IStream* stream) = 0;
  virtual HRESULT SavedSize(ULARGE_INTEGER* size) = 0;

 private:
  HRESULT ActivateInPlace(IOleClientSite* site);
  // Reads UserMode from the site; true when the site does not answer.
  void ReadUserMode();
  void SetUserMode(bool user_mode);
  HRESULT Connect(const IID& iid, IUnknown* sink, DWORD* cookie);

  const CLSID clsid_;
  const IID events_;
  const DWORD misc_status_;
  std::vector<ConnectionPoint*> points_;
  IOleClientSite* site_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  // In-place activation: the site (one of the three kinds, as activated) and the position.
  IOleInPlaceSite* in_place_site_ = nullptr;
  enum class SiteKind { kPlain, kEx, kWindowless } site_kind_ = SiteKind::kPlain;
  RECT position_{};
  bool adjusting_position_ = false;
  // The view's advise sink (IViewObject::SetAdvise).
  IAdviseSink* view_sink_ = nullptr;
  DWORD view_aspects_ = 0;
  DWORD view_flags_ = 0;
  bool user_mode_ = true;
  bool dirty_ = false;
};

}  // namespace zuv::com
