/*
 * Implements the connection point. Advise queries a new sink for the point's interface, or for
 * IDispatch on a dispatch interface, and stores it under a new cookie. Unadvise removes a sink by
 * its cookie and releases it. ForEachSink is how the owner fires calls. InvokeSink turns a
 * parameter-order argument list into a dispatch call on one sink.
 */
#include "com/toolkit/connection_point.h"

namespace zuv::com {

ConnectionPoint::ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid,
                                 bool dispatch_interface)
    : owner_(owner), container_(container), iid_(iid), dispatch_interface_(dispatch_interface) {}

ConnectionPoint::~ConnectionPoint() {
  // Each stored sink still holds the reference its Advise query produced; this drops it.
  for (auto& [cookie, sink] : sinks_) sink->Release();
}

void ConnectionPoint::ForEachSink(const std::function<void(IUnknown* sink)>& call) {
  // The extra reference on a copy of the list lets call() unadvise a sink (erasing it from sinks_)
  // without breaking this loop or freeing a sink mid-call. A sink advised during the loop is not
  // called this time.
  std::vector<IUnknown*> held;
  held.reserve(sinks_.size());
  for (auto& [cookie, sink] : sinks_) {
    sink->AddRef();
    held.push_back(sink);
  }
  for (IUnknown* sink : held) {
    call(sink);
    sink->Release();
  }
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  IUnknown* typed = nullptr;
  // The IDispatch query is tried only when the first query fails and the point is a dispatch
  // interface.
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&typed))) &&
      (!dispatch_interface_ || FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&typed))))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  try {
    sinks_.emplace_back(next_cookie_, typed);
  } catch (...) {
    typed->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = next_cookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first != cookie) continue;
    IUnknown* sink = it->second;
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

void InvokeSink(IUnknown* sink, DISPID id, std::vector<VARIANT> args) {
  IDispatch* dispatch = nullptr;
  if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return;
  // IDispatch::Invoke takes arguments last-first, so args {a, b} become rgvarg {b, a}.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  EXCEPINFO excepinfo{};
  dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excepinfo, nullptr);
  // The result is ignored, but a failing sink may have filled these strings. SysFreeString accepts
  // null, so they are freed unconditionally.
  SysFreeString(excepinfo.bstrSource);
  SysFreeString(excepinfo.bstrDescription);
  SysFreeString(excepinfo.bstrHelpFile);
  dispatch->Release();
}

}  // namespace zuv::com
