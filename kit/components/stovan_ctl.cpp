/*
 * Forwards the display calls to its attachment: opening attaches the device object, closing
 * detaches it, and each text goes out as one request with the row first and then the text.
 */
#include "kit/components/stovan_ctl.h"

namespace zuv::kit {

zuv::Status StovanCtl::DisplayOpen(const std::shared_ptr<PortakDev>& device) {
  return attachment_.Attach(device).WithContext("StovanCtl.DisplayOpen");
}

void StovanCtl::DisplayClose() { attachment_.Detach(); }

zuv::Status StovanCtl::DisplayText(const std::string& text, std::int16_t row) {
  return attachment_.Ask(Op::kDisplayText, {Int(row), Text(text)}).status();
}

}  // namespace zuv::kit
