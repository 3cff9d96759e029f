#pragma once
// The launcher holds its texts in Windows-1252; the Win32 window shows and reads them as
// UTF-16, so that they look the same whatever the system's ANSI code page is.
#include <windows.h>

#include <string>

namespace zuv::launcher::win32 {

inline std::wstring Wide(const std::string& cp1252) {
  if (cp1252.empty()) return {};
  const int n = ::MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), wide.data(), n);
  return wide;
}

// Characters Windows-1252 lacks become "?".
inline std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, "?", nullptr);
  return text;
}

}  // namespace zuv::launcher::win32
