#pragma once
// Base of a creatable automation object with one dual interface: IUnknown with reference
// counting, IDispatch through the type library (dispatch.h), ISupportErrorInfo, and the
// server's object count. Objects are apartment-threaded: each is called only on the thread
// that created it.
#include <windows.h>
#include <oaidl.h>

#include <memory>

#include "com/toolkit/dispatch.h"
#include "com/toolkit/errors.h"
#include "com/toolkit/module.h"

namespace zuv::com {

template <class Interface>
class DispatchObject : public Interface, public ISupportErrorInfo {
 public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else {
      *object = QueryOtherInterface(riid);
      if (*object == nullptr) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return dispatcher_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return dispatcher_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return dispatcher_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) override {
    return dispatcher_->Invoke(static_cast<Interface*>(this), id, riid, lcid, flags, params, result, excepinfo,
                               arg_err);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, iid_) ? S_OK : S_FALSE;
  }

 protected:
  // Starts with one reference, which the creator owns. Throws when the type library cannot
  // be loaded.
  DispatchObject(const IID& iid, const wchar_t* prog_id)
      : iid_(iid), source_{prog_id, &iid_}, dispatcher_(TypeDispatcher::ForInterface(iid)) {
    ModuleLock();
  }
  virtual ~DispatchObject() { ModuleUnlock(); }

  // Further interfaces of a derived class (not yet AddRef'd), or nullptr.
  virtual void* QueryOtherInterface(REFIID) { return nullptr; }

  // Runs a method body; exceptions become a failed call with error information.
  template <class Body>
  HRESULT Call(Body&& body) noexcept {
    return Guarded(source_, body);
  }

 private:
  const IID iid_;
  const ErrorSource source_;
  const std::shared_ptr<const TypeDispatcher> dispatcher_;
  LONG refs_ = 1;
};

}  // namespace zuv::com
