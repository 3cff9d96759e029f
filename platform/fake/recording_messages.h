#pragma once
// Keeps every message instead of showing it, for tests.
#include <string>
#include <vector>

#include "platform/user_messages.h"

namespace zuv::platform {

class RecordingMessages final : public UserMessages {
 public:
  void ShowMessage(const std::string& text, const std::string&) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

}  // namespace zuv::platform
