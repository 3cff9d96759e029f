/*
 * Builds the in-process server's class objects and its self-registration from a caller's table of
 * ClassEntry rows. GetClassObject finds the row whose CLSID matches and wraps it in a
 * ClassFactory, which runs the row's create function on each CreateInstance and keeps the module
 * locked while it lives. RegisterServer loads the type library from this module's own path, writes
 * the registry keys for every row under HKEY_CLASSES_ROOT, then registers the library. If any step
 * fails it calls UnregisterServer, which removes the same keys and the library registration.
 */
#include "com/toolkit/server.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>

namespace zuv::com {
namespace {

// Wraps a reference to one ClassEntry, so the table passed to GetClassObject must outlive every
// factory made from it.
class ClassFactory final : public IClassFactory {
 public:
  // Each live factory holds one module lock, and the destructor gives it back, so the module
  // cannot unload while a factory exists.
  explicit ClassFactory(const ClassEntry& entry) : entry_(entry) { ModuleLock(); }
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  // Deletes at zero. The count returned is the decremented value, so a caller must not touch the
  // object after seeing 0.
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused for any non-null outer, before the create function runs.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      // The create function fills *object itself; a failing QueryInterface inside it gives its
      // HRESULT unchanged.
      return entry_.create(riid, object);
    } catch (...) {
      // An exception from the class's constructor becomes a failure HRESULT attributed to the
      // class's ProgID and default interface.
      return FailFromCurrentException(ErrorSource{entry_.prog_id, entry_.default_iid});
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ModuleLock();
    } else {
      ModuleUnlock();
    }
    return S_OK;
  }

 private:
  ~ClassFactory() { ModuleUnlock(); }

  const ClassEntry& entry_;
  // Starts at one for the creator. GetClassObject's QueryInterface adds the caller's reference and
  // its Release drops the creator's, leaving 1 on success and deleting the factory on failure.
  LONG refs_ = 1;
};

std::wstring GuidText(const GUID& guid) {
  // A braced GUID is 38 characters plus the terminating NUL, so 40 leaves room.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

HRESULT SetValue(const std::wstring& key_path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    // The byte count includes the terminating NUL: the value "0" is written as 2 wchar_t, 4 bytes.
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // ERROR_SUCCESS maps to S_OK, so success needs no separate branch.
  return HRESULT_FROM_WIN32(rc);
}

HRESULT DeleteTree(const std::wstring& key_path) {
  LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key_path.c_str());
  // A missing key counts as already removed.
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // RegDeleteTree empties the key; the key itself goes with RegDeleteKey.
  rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key_path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

// The type library embedded in this module, with its identity.
struct OwnTypeLib {
  ITypeLib* lib = nullptr;
  TLIBATTR attr{};
  OwnTypeLib(const OwnTypeLib&) = delete;
  OwnTypeLib& operator=(const OwnTypeLib&) = delete;
  // REGKIND_NONE loads the library without registering it. On any failure lib stays null, which
  // callers test.
  explicit OwnTypeLib(const std::wstring& path) {
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib))) return;
    TLIBATTR* a = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&a))) {
      // The attributes are copied before ReleaseTLibAttr frees COM's buffer, so attr stays valid
      // for the object's life.
      attr = *a;
      lib->ReleaseTLibAttr(a);
    } else {
      lib->Release();
      lib = nullptr;
    }
  }
  ~OwnTypeLib() {
    if (lib != nullptr) lib->Release();
  }
};

HRESULT RegisterClass(const ClassEntry& entry, const std::wstring& module_path, const TLIBATTR& lib) {
  const std::wstring clsid_key = L"CLSID\\" + GuidText(*entry.clsid);
  const std::wstring version = std::to_wstring(lib.wMajorVerNum) + L"." + std::to_wstring(lib.wMinorVerNum);
  HRESULT hr = S_OK;
  // After the first failed write the later calls do nothing, and hr keeps that first error.
  auto set = [&hr](const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    if (SUCCEEDED(hr)) hr = SetValue(key, name, value);
  };
  set(clsid_key, nullptr, entry.prog_id);
  set(clsid_key + L"\\InprocServer32", nullptr, module_path);
  set(clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  set(clsid_key + L"\\ProgID", nullptr, entry.prog_id);
  set(clsid_key + L"\\TypeLib", nullptr, GuidText(lib.guid));
  set(clsid_key + L"\\Version", nullptr, version);
  // Only entries with non-zero OLEMISC flags get the control keys and the control category.
  if (entry.control_misc_status != 0) {
    set(clsid_key + L"\\Control", nullptr, L"");
    set(clsid_key + L"\\MiscStatus", nullptr, L"0");
    set(clsid_key + L"\\MiscStatus\\1", nullptr, std::to_wstring(entry.control_misc_status));
    set(clsid_key + L"\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}", nullptr, L"");
  }
  set(entry.prog_id, nullptr, entry.prog_id);
  set(std::wstring(entry.prog_id) + L"\\CLSID", nullptr, GuidText(*entry.clsid));
  return hr;
}

}  // namespace

HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ClassEntry& entry : classes) {
    if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
    // nothrow turns an allocation failure into E_OUTOFMEMORY instead of an exception crossing the
    // COM boundary.
    ClassFactory* factory = new (std::nothrow) ClassFactory(entry);
    if (factory == nullptr) return E_OUTOFMEMORY;
    // If riid is not IUnknown or IClassFactory, this QueryInterface fails and the Release below
    // destroys the factory.
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServer(std::span<const ClassEntry> classes) {
  try {
    const std::wstring path = ThisModulePath();
    OwnTypeLib own(path);
    // Without the embedded library, no key has been written yet, so no rollback is needed.
    if (own.lib == nullptr) return SELFREG_E_TYPELIB;
    HRESULT hr = S_OK;
    for (const ClassEntry& entry : classes) {
      hr = RegisterClass(entry, path, own.attr);
      if (FAILED(hr)) break;
    }
    // The library is registered only after every class succeeded.
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(own.lib, const_cast<LPOLESTR>(path.c_str()), nullptr);
    // The rollback's own result is ignored, so the caller sees the error that caused it.
    if (FAILED(hr)) UnregisterServer(classes);
    return hr;
  } catch (...) {
    return FailFromCurrentException(ErrorSource{L"DllRegisterServer", &GUID_NULL});
  }
}

HRESULT UnregisterServer(std::span<const ClassEntry> classes) {
  try {
    HRESULT result = S_OK;
    const std::wstring path = ThisModulePath();
    OwnTypeLib own(path);
    if (own.lib != nullptr) {
      // A library that was never registered is not an error here.
      UnRegisterTypeLib(own.attr.guid, own.attr.wMajorVerNum, own.attr.wMinorVerNum, own.attr.lcid,
                        own.attr.syskind);
    }
    // Keeps going after a failure so that as much as possible is removed; result holds the last
    // error seen.
    for (const ClassEntry& entry : classes) {
      HRESULT hr = DeleteTree(L"CLSID\\" + GuidText(*entry.clsid));
      // The ProgID key is removed only when its CLSID key was.
      if (SUCCEEDED(hr)) hr = DeleteTree(entry.prog_id);
      if (FAILED(hr)) result = hr;
    }
    return result;
  } catch (...) {
    return FailFromCurrentException(ErrorSource{L"DllUnregisterServer", &GUID_NULL});
  }
}

}  // namespace zuv::com
