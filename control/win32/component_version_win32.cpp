/*
 * Reports the version of the module that holds this code, read from its file's fixed version
 * resource. Every failed step returns the compiled-in numbers with from_resource left false. The
 * handle gives the path, and the path gives the resource.
 */
#include <windows.h>

#include <vector>

#include "control/component_version.h"
#include "control/corvix_version.h"

namespace zuv::control {

ComponentVersion OwnComponentVersion() {
  ComponentVersion version{CORVIX_VERSION_MAJOR, CORVIX_VERSION_MINOR, CORVIX_VERSION_BUILD,
                           CORVIX_VERSION_REVISION, false};
  HMODULE module = nullptr;
  // The address of this function picks out the module that contains it, and the unchanged
  // reference count means the handle needs no release.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnComponentVersion), &module)) {
    return version;
  }
  wchar_t path[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  // A result equal to the buffer size means the path was cut short, so it is not used.
  if (n == 0 || n >= std::size(path)) return version;
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return version;  // a module without a version resource: the compiled-in numbers
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(path, 0, size, data.data())) return version;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) || !info ||
      info_size < sizeof(VS_FIXEDFILEINFO)) {
    return version;
  }
  // For example, dwFileVersionMS 0x0002001F gives major 2 (high word) and minor 31 (low word).
  version.major = HIWORD(info->dwFileVersionMS);
  version.minor = LOWORD(info->dwFileVersionMS);
  version.build = HIWORD(info->dwFileVersionLS);
  version.revision = LOWORD(info->dwFileVersionLS);
  version.from_resource = true;
  return version;
}

}  // namespace zuv::control
