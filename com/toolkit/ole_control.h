#pragma once
// The container face of a control that is invisible at run time: IOleObject, IOleControl,
// IProvideClassInfo2, IConnectionPointContainer and the plumbing of IPersistPropertyBag and
// IPersistStreamInit (null pointers, the dirty flag, the class identifier). The control class
// derives from it beside its dispatch object, answers its interfaces through
// QueryControlInterface and supplies what is its own: what closing does, its size, and how
// its properties are read and written.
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
  // Calls OnClose.
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  // Nothing to show: the standard verbs succeed and do nothing.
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

  // IOleControl: no mnemonics, ambient properties ignored.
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

  // What the control does on IOleObject::Close.
  virtual void OnClose() = 0;
  // Takes a requested size; the control may keep another one.
  virtual void Resize(Twips requested) = 0;
  virtual Twips Size() = 0;
  // The persistence bodies (the arguments are not null). Each returns the call's result.
  virtual HRESULT LoadProperties(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT SaveProperties(IPropertyBag* bag, bool save_all) = 0;
  virtual HRESULT LoadProperties(IStream* stream) = 0;
  virtual HRESULT SaveProperties(IStream* stream) = 0;
  virtual HRESULT SavedSize(ULARGE_INTEGER* size) = 0;

 private:
  const CLSID clsid_;
  const IID events_;
  const DWORD misc_status_;
  std::vector<ConnectionPoint*> points_;
  IOleClientSite* site_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;
  bool dirty_ = false;
};

}  // namespace zuv::com
