/*
 * Reports operating system facts: whether the version query shows an NT system with major version
 * 6, and the shared application-data folder.
 */
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "platform/os_info.h"

namespace zuv::platform {

bool IsOS_Vista() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return false;
  // A failed query counts as false, like any non-NT platform or any other major version.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 6;
}

std::string Read_CSIDL_COMMON_APPDATA(UserMessages& messages) {
  char buf[MAX_PATH + 1] = {};
  // The folder is created if missing. On failure or an empty result the user is told and the
  // caller gets an empty string.
  if (!::SHGetSpecialFolderPathA(nullptr, buf, CSIDL_COMMON_APPDATA, TRUE) || buf[0] == '\0') {
    messages.ShowMessage("Path non disponibile", "ZuvNolva");
    return {};
  }
  return std::string(buf, ::strnlen(buf, sizeof buf));
}

}  // namespace zuv::platform
