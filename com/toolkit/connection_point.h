#pragma once
// Outgoing interfaces of an object (events, property-change notifications): one connection
// point per interface, owned by the object and living as long as it does. Sinks are called
// on the object's thread, in the order they were advised.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <utility>
#include <vector>

namespace zuv::com {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // owner: the object's IUnknown and IConnectionPointContainer; the point's reference count is
  // the owner's. For an event (dispatch) interface, a sink that answers only to IDispatch is
  // accepted too.
  ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid, bool dispatch_interface);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  const IID& iid() const { return iid_; }

  // Calls each advised sink (already queried for iid_) with call; the sinks are held for the
  // call, so a sink may unadvise meanwhile.
  void ForEachSink(const std::function<void(IUnknown* sink)>& call);
  bool empty() const { return sinks_.empty(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

 private:
  IUnknown& owner_;
  IConnectionPointContainer& container_;
  const IID iid_;
  const bool dispatch_interface_;
  std::vector<std::pair<DWORD, IUnknown*>> sinks_;
  DWORD next_cookie_ = 1;
};

// Calls method id of a dispatch sink with args given in parameter order; the result is
// ignored, as an event's is.
void InvokeSink(IUnknown* sink, DISPID id, std::vector<VARIANT> args);

}  // namespace zuv::com
