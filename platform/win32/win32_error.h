#pragma once
// Windows error codes turned into text once, where they happen, with their context.
#include <windows.h>

#include <string>

#include "common/status.h"

namespace zuv::platform {

inline std::string WindowsError(const std::string& context, DWORD code) {
  char* text = nullptr;
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string msg = context + ": ";
  if (n && text) {
    msg.append(text, n);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == '.')) msg.pop_back();
  } else {
    msg += "error " + std::to_string(code);
  }
  if (text) ::LocalFree(text);
  return msg;
}

// WindowsError as a Status: kNotFound when code says that a file or a folder on its path does
// not exist, kIoError otherwise.
inline Status WindowsStatus(const std::string& context, DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Status::NotFound(WindowsError(context, code));
  return Status::IoError(WindowsError(context, code));
}

}  // namespace zuv::platform
