#include <windows.h>

#include <cstdio>

#include "platform/user_messages.h"

namespace zuv::platform {
namespace {

bool MessagesToStderr() {
  char mode[16] = {};
  return ::GetEnvironmentVariableA("ZUVNOLVA_MESSAGES", mode, sizeof mode) > 0 && lstrcmpiA(mode, "stderr") == 0;
}

// Message boxes on the desktop; standard error where there is none (a service, Wine without
// a display), where ZUVNOLVA_MESSAGES=stderr asks for it, or when the box cannot be shown.
class WindowsMessages final : public UserMessages {
 public:
  void ShowMessage(const std::string& text, const std::string& title) override {
    if (MessagesToStderr() || !DesktopAvailable() ||
        ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND) == 0) {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      std::fflush(stderr);
    }
  }
};

}  // namespace

// The test the main window meets when it is created: a top-level window of a system class,
// hidden, made and destroyed at once.
bool DesktopAvailable() {
  static const bool available = [] {
    HWND probe = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (!probe) return false;
    ::DestroyWindow(probe);
    return true;
  }();
  return available;
}

UserMessages& SystemUserMessages() {
  static WindowsMessages messages;
  return messages;
}

}  // namespace zuv::platform
