#include "kit/components/stovan_ctl.h"

namespace zuv::kit {

std::int32_t StovanCtl::DisplayOpen(const std::shared_ptr<PortakDev>& device) { return attachment_.Attach(device); }

void StovanCtl::DisplayClose() { attachment_.Detach(); }

std::int32_t StovanCtl::DisplayText(const std::string& text, std::int16_t row) {
  return attachment_.Ask(Op::kDisplayText, {Int(row), Text(text)}).code;
}

}  // namespace zuv::kit
