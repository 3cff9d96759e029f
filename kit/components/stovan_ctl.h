#pragma once
// StovanCtl: the register's operator display, two rows of 16 characters, through a device
// object it is attached to with DisplayOpen. Codes as the other components: 0 done, the
// register's refusal, or kCodeNotAttached / kCodePortClosed / the link's code.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/components/attachment.h"

namespace zuv::kit {

class StovanCtl {
 public:
  StovanCtl() = default;
  StovanCtl(const StovanCtl&) = delete;
  StovanCtl& operator=(const StovanCtl&) = delete;

  // 0 attached.
  std::int32_t DisplayOpen(const std::shared_ptr<PortakDev>& device);
  void DisplayClose();
  // Shows text on row 1 or 2; the register keeps its first 16 characters.
  std::int32_t DisplayText(const std::string& text, std::int16_t row);

 private:
  Attachment attachment_{Component::kDisplay};
};

}  // namespace zuv::kit
