#pragma once
// Messages shown to the person at the machine.
#include <string>

namespace zuv::platform {

class UserMessages {
 public:
  virtual ~UserMessages() = default;
  // A modal message with an OK button only; returns when it was acknowledged. Where no
  // display is available the text goes to standard error instead and the call returns at once.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

// The program's messages. On Windows a message box where a desktop is available
// (DesktopAvailable) and the environment variable ZUVNOLVA_MESSAGES is not "stderr", standard
// error otherwise; elsewhere always standard error.
UserMessages& SystemUserMessages();

// True when this session can show windows to a person. On Windows: a top-level window can be
// created (not so in a service, or under Wine without a display). Elsewhere: DISPLAY or
// WAYLAND_DISPLAY names a display. Asked once; the answer holds for the whole process.
bool DesktopAvailable();

}  // namespace zuv::platform
