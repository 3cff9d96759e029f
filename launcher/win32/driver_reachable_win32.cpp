/*
 * True when the ProgID Zuv_WM_DLL.Class_IO maps to a CLSID; nothing is created, and COM is
 * uninitialized only when this call's initialization succeeded.
 */
#include <windows.h>
#include <objbase.h>

#include "launcher/testing/driver_reachable.h"

namespace zuv::launcher::testing {

bool DriverLibraryReachable() {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CLSID clsid;
  const bool registered = SUCCEEDED(::CLSIDFromProgID(L"Zuv_WM_DLL.Class_IO", &clsid));
  if (SUCCEEDED(init)) ::CoUninitialize();
  return registered;
}

}  // namespace zuv::launcher::testing
