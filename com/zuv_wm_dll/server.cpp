// The COM server entry points of Zuv_WM_DLL.
#include <windows.h>
#include <olectl.h>

#include "com/toolkit/server.h"
#include "com/zuv_wm_dll/com_class_comsetting.h"
#include "com/zuv_wm_dll/com_class_io.h"

namespace {

// Each row pairs a class identifier, ProgID and interface identifier with the factory that makes
// the object; the same table goes to class-object lookup, registration and unregistration, so a
// class listed here is handled by all three.
const zuv::com::ClassEntry kClasses[] = {
    {&CLSID_Class_ComSetting, zuv::com::ComClass_ComSetting::kProgId, &IID__Class_ComSetting,
     &zuv::com::CreateObject<zuv::com::ComClass_ComSetting>},
    {&CLSID_Class_IO, zuv::com::ComClass_IO::kProgId, &IID__Class_IO, &zuv::com::CreateObject<zuv::com::ComClass_IO>},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return zuv::com::GetClassObject(kClasses, clsid, riid, object);
}

STDAPI DllCanUnloadNow() { return zuv::com::ModuleCanUnloadNow(); }

STDAPI DllRegisterServer() { return zuv::com::RegisterServer(kClasses); }

STDAPI DllUnregisterServer() { return zuv::com::UnregisterServer(kClasses); }
