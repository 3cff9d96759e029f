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

UserMessages& SystemUserMessages();

}  // namespace zuv::platform
