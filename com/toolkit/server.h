#pragma once
// The entry points of an in-process server, driven by a table of its creatable classes:
// class objects (DllGetClassObject) and self-registration (DllRegisterServer and
// DllUnregisterServer) of the classes and of the type library embedded as TYPELIB 1.
#include <windows.h>
#include <unknwn.h>

#include <new>
#include <span>

#include "com/toolkit/errors.h"
#include "com/toolkit/module.h"

namespace zuv::com {

struct ClassEntry {
  const CLSID* clsid;
  const wchar_t* prog_id;      // also the description of the class
  const IID* default_iid;      // names the failing interface when creation fails
  HRESULT (*create)(REFIID riid, void** object);
  DWORD control_misc_status = 0;  // non-zero for an ActiveX control: its OLEMISC flags
};

// Creates a T (which starts with one reference) and hands out the interface riid.
template <class T>
HRESULT CreateObject(REFIID riid, void** object) {
  T* created = new T();
  HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid, void** object);

// Writes, for each class, HKCR\CLSID\{clsid} (name, InprocServer32 = this module with
// ThreadingModel Apartment, ProgID, TypeLib, Version; for a control also Control, MiscStatus and
// the control category) and HKCR\<ProgID>\CLSID, then registers the type library. On failure whatever was written is removed again.
HRESULT RegisterServer(std::span<const ClassEntry> classes);
// Removes what RegisterServer wrote; keys already missing are not an error.
HRESULT UnregisterServer(std::span<const ClassEntry> classes);

}  // namespace zuv::com
