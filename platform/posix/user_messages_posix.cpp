#include <cstdio>
#include <cstdlib>

#include "platform/user_messages.h"

namespace zuv::platform {
namespace {

// There is no dialog toolkit in the POSIX build: messages go to standard error, where the
// host program or the person at the terminal sees them.
class StderrMessages final : public UserMessages {
 public:
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
  }
};

}  // namespace

bool DesktopAvailable() {
  static const bool available = [] {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }();
  return available;
}

UserMessages& SystemUserMessages() {
  static StderrMessages messages;
  return messages;
}

}  // namespace zuv::platform
