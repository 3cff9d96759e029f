#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/shell.h"

namespace zuv::platform {
namespace {

// Our paths hold Windows-1252 bytes whatever the process's ANSI code page is.
std::wstring FromCp1252(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

class WindowsShell final : public Shell {
 public:
  bool OpenDocument(const std::string& path, WindowShow show) override {
    const std::wstring file = FromCp1252(path);
    const int mode = show == WindowShow::kMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // ShellExecute reports success with a value above 32, failure (no associated program,
    // file not found, out of memory) with an error code at or below it.
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, mode);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
};

}  // namespace

Shell& SystemShell() {
  static WindowsShell shell;
  return shell;
}

}  // namespace zuv::platform
