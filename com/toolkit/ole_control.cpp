#include "com/toolkit/ole_control.h"

#include <cmath>

#include "com/toolkit/dispatch.h"

namespace zuv::com {
namespace {

// HIMETRIC (0.01 mm) and twips (1/1440 inch).
LONG TwipsToHimetric(LONG twips) { return static_cast<LONG>(std::lround(twips * 2540.0 / 1440.0)); }
LONG HimetricToTwips(LONG himetric) { return static_cast<LONG>(std::lround(himetric * 1440.0 / 2540.0)); }

}  // namespace

InvisibleControl::~InvisibleControl() {
  if (advise_holder_ != nullptr) advise_holder_->Release();
  if (site_ != nullptr) site_->Release();
}

void* InvisibleControl::QueryControlInterface(REFIID riid) {
  if (IsEqualIID(riid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2)) {
    return static_cast<IProvideClassInfo2*>(this);
  }
  if (IsEqualIID(riid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  if (IsEqualIID(riid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (IsEqualIID(riid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
  if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit)) {
    return static_cast<IPersistStreamInit*>(this);
  }
  return nullptr;
}

// ---- Connection points and class information ----------------------------------------------

HRESULT InvisibleControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT InvisibleControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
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
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = events_;
  return S_OK;
}

// ---- Container ------------------------------------------------------------------------------

HRESULT InvisibleControl::SetClientSite(IOleClientSite* site) {
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT InvisibleControl::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  if (site_ != nullptr) site_->AddRef();
  *site = site_;
  return S_OK;
}

HRESULT InvisibleControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT InvisibleControl::Close(DWORD) {
  OnClose();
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

HRESULT InvisibleControl::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
    case OLEIVERB_HIDE:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
      return S_OK;
    default:
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT InvisibleControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs != nullptr) *verbs = nullptr;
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
  return OLE_S_USEREG;
}

HRESULT InvisibleControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  Resize({HimetricToTwips(size->cx), HimetricToTwips(size->cy)});
  return S_OK;
}

HRESULT InvisibleControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  const Twips twips = Size();
  size->cx = TwipsToHimetric(twips.width);
  size->cy = TwipsToHimetric(twips.height);
  return S_OK;
}

HRESULT InvisibleControl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (advise_holder_ == nullptr) {
    HRESULT hr = CreateOleAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, connection);
}

HRESULT InvisibleControl::Unadvise(DWORD connection) {
  return advise_holder_ == nullptr ? OLE_E_NOCONNECTION : advise_holder_->Unadvise(connection);
}

HRESULT InvisibleControl::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise == nullptr) return E_POINTER;
  *advise = nullptr;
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
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT InvisibleControl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT InvisibleControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

HRESULT InvisibleControl::FreezeEvents(BOOL) { return S_OK; }

// ---- Saved properties -----------------------------------------------------------------------

HRESULT InvisibleControl::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }

HRESULT InvisibleControl::InitNew() { return S_OK; }

HRESULT InvisibleControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (bag == nullptr) return E_POINTER;
  const HRESULT hr = LoadProperties(bag, log);
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT InvisibleControl::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) {
  if (bag == nullptr) return E_POINTER;
  const HRESULT hr = SaveProperties(bag, save_all != FALSE);
  if (SUCCEEDED(hr) && clear_dirty) dirty_ = false;
  return hr;
}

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
  return SavedSize(size);
}

}  // namespace zuv::com
