#include <windows.h>

#include <cstdio>

#include "platform/user_messages.h"

namespace zuv::platform {
namespace {

class WindowsMessages final : public UserMessages {
 public:
  void ShowMessage(const std::string& text, const std::string& title) override {
    // Headless sessions (no desktop, or ZUVNOLVA_MESSAGES=stderr) cannot show a box.
    char mode[16] = {};
    bool to_stderr = ::GetEnvironmentVariableA("ZUVNOLVA_MESSAGES", mode, sizeof mode) > 0 &&
                     lstrcmpiA(mode, "stderr") == 0;
    if (to_stderr || ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND) == 0) {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      std::fflush(stderr);
    }
  }
};

}  // namespace

UserMessages& SystemUserMessages() {
  static WindowsMessages messages;
  return messages;
}

}  // namespace zuv::platform
