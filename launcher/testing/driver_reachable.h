#pragma once
// For tests of the real ZuvNolva: whether the program can reach the driver library.

namespace zuv::launcher::testing {

// True when ZuvNolva can reach the driver library: always where it loads libZuv_WM_DLL.so; on
// Windows when Zuv_WM_DLL is registered (its class Class_IO has a registered program identifier).
bool DriverLibraryReachable();

}  // namespace zuv::launcher::testing
