#pragma once
// The in-process server that this toolkit is linked into: its module handle and file, and the
// count of live objects and server locks that DllCanUnloadNow reports.
#include <windows.h>

#include <string>

namespace zuv::com {

// The DLL (or program) whose code contains this toolkit.
HMODULE ThisModule();
// Full path of ThisModule(); throws std::system_error when Windows cannot report it.
std::wstring ThisModulePath();

// Every live COM object and every IClassFactory::LockServer(TRUE) holds one count. The first
// count pins the module in the process for good: the code behind it keeps per-thread state
// (thread_local settings, message windows) whose clean-up runs when a thread ends, which must
// not find the module unloaded. DllCanUnloadNow still answers as usual.
void ModuleLock();
void ModuleUnlock();
// S_OK when no object is alive and no lock is held, else S_FALSE. On S_OK every release hook
// runs, since the server may be unloaded right after.
HRESULT ModuleCanUnloadNow();

// Adds a function that drops a process-wide cache (the type information, dispatch.h) when the
// server may be unloaded. Adding the same function again changes nothing. Any thread.
void AddModuleReleaseHook(void (*release)());

}  // namespace zuv::com
