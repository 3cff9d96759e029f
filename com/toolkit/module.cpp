/*
 * Counts live objects and server locks in one atomic counter, and keeps a list of release hooks
 * under a mutex, with no duplicates. ModuleLock pins the module the first time it runs and then
 * counts. ModuleCanUnloadNow answers S_FALSE while the count is nonzero. Otherwise it copies the
 * hooks under the mutex and runs them after letting it go, so a hook may add hooks without
 * blocking on the mutex.
 */
#include "com/toolkit/module.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

namespace zuv::com {
namespace {

std::atomic<long> g_locks{0};

std::mutex g_hooks_mutex;
// A function-local static, built on first use, so hooks added while other files are initialised
// find the vector ready.
std::vector<void (*)()>& ReleaseHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The address of this very function lies inside the module that linked the toolkit.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

std::wstring ThisModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "GetModuleFileNameW of the COM server");
    }
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // The name filled the whole buffer and may be cut short, so the buffer doubles and the call
    // repeats: 260, then 520, then 1040 characters.
    path.resize(path.size() * 2);
  }
}

void ModuleLock() {
  static std::once_flag pinned;
  std::call_once(pinned, [] {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  });
  ++g_locks;
}

void ModuleUnlock() { --g_locks; }

HRESULT ModuleCanUnloadNow() {
  if (g_locks.load() != 0) return S_FALSE;
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    hooks = ReleaseHooks();
  }
  for (auto* release : hooks) release();
  return S_OK;
}

void AddModuleReleaseHook(void (*release)()) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  auto& hooks = ReleaseHooks();
  if (std::find(hooks.begin(), hooks.end(), release) == hooks.end()) hooks.push_back(release);
}

}  // namespace zuv::com
