#pragma once
// Helpers of the C++ clients of the COM servers: the server's own count of live objects, so
// that each test checks the objects it made.
#include <windows.h>

#include <string>
#include <vector>

namespace zuv::com::testing {

// The registered server of a class, loaded (or held) for its own entry points:
// DllCanUnloadNow answers S_OK exactly when no object of the server lives and no class object
// is locked. clsid: the class's registry key name, "{...}".
class Server {
 public:
  explicit Server(const wchar_t* clsid) {
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS) {
      return;
    }
    dll_ = LoadLibraryW(path);
    if (dll_ == nullptr) return;
    get_class_object_ =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll_, "DllGetClassObject")));
    can_unload_ = reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(dll_, "DllCanUnloadNow")));
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (dll_ != nullptr) FreeLibrary(dll_);
  }
  bool loaded() const { return get_class_object_ != nullptr && can_unload_ != nullptr; }
  // S_OK: nothing of the server lives; S_FALSE: something does.
  HRESULT CanUnloadNow() const { return can_unload_(); }
  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) const {
    return get_class_object_(clsid, iid, object);
  }

 private:
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
  HMODULE dll_ = nullptr;
  GetClassObjectFn get_class_object_ = nullptr;
  CanUnloadNowFn can_unload_ = nullptr;
};

// A BSTR as text (null is empty).
inline std::wstring Text(BSTR b) { return std::wstring(b == nullptr ? L"" : b, SysStringLen(b)); }

// Counts references like a COM object and deletes itself at zero.
class RefCounted {
 public:
  virtual ~RefCounted() = default;
  ULONG AddRefImpl() { return ++refs_; }
  ULONG ReleaseImpl() {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }

 private:
  ULONG refs_ = 1;
};

// The outcome of a late-bound call.
struct Result {
  HRESULT hr = E_FAIL;
  VARIANT value;
  EXCEPINFO excepinfo{};
  Result() { VariantInit(&value); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() {
    VariantClear(&value);
    SysFreeString(excepinfo.bstrSource);
    SysFreeString(excepinfo.bstrDescription);
    SysFreeString(excepinfo.bstrHelpFile);
  }
  // The Long the call returned; -999 when it returned something else.
  LONG code() const { return V_VT(&value) == VT_I4 ? V_I4(&value) : -999; }
};

// An argument passed by reference.
inline VARIANT Ref(VARTYPE type, void* value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = static_cast<VARTYPE>(VT_BYREF | type);
  V_BYREF(&v) = value;
  return v;
}

// A late-bound call through IDispatch; args in parameter order.
inline void Call(IDispatch* target, DISPID id, std::vector<VARIANT> args, Result& result,
                 WORD flags = DISPATCH_METHOD) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  const bool is_put = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), is_put ? &put : nullptr,
                    static_cast<UINT>(reversed.size()), is_put ? 1u : 0u};
  result.hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, is_put ? nullptr : &result.value,
                             &result.excepinfo, nullptr);
}

}  // namespace zuv::com::testing
