// The COM server entry points of Corvix.ocx.
#include <windows.h>
#include <olectl.h>

#include "com/corvix/com_corvix_ctl.h"
#include "com/corvix/com_kesmo_service.h"
#include "com/toolkit/server.h"

namespace {

// Every entry point works from this table. Each row pairs a class identifier with its ProgID,
// default interface and factory, and only CorvixCtl's row supplies OLEMISC status flags.
const zuv::com::ClassEntry kClasses[] = {
    {&CLSID_CorvixCtl, zuv::com::ComCorvixCtl::kProgId, &IID__CorvixCtl,
     &zuv::com::CreateObject<zuv::com::ComCorvixCtl>, zuv::com::ComCorvixCtl::kMiscStatus},
    {&CLSID_KesmoService, zuv::com::ComKesmoService::kProgId, &IID__KesmoService,
     &zuv::com::CreateObject<zuv::com::ComKesmoService>},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return zuv::com::GetClassObject(kClasses, clsid, riid, object);
}

STDAPI DllCanUnloadNow() { return zuv::com::ModuleCanUnloadNow(); }

// Registration and unregistration walk the same table, so a class added to it is handled by both.
STDAPI DllRegisterServer() { return zuv::com::RegisterServer(kClasses); }

STDAPI DllUnregisterServer() { return zuv::com::UnregisterServer(kClasses); }
