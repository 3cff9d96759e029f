#pragma once
// StovanCtl: the register's operator display, two rows of 16 characters, through a device
// object it is attached to with DisplayOpen. Results as the other components: OK, the
// register's refusal, or kNotAttached / kPortClosed / the link's failure.
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "kit/components/attachment.h"

namespace zuv::kit {

class StovanCtl {
 public:
  StovanCtl() = default;
  StovanCtl(const StovanCtl&) = delete;
  StovanCtl& operator=(const StovanCtl&) = delete;

  // OK attached.
  zuv::Status DisplayOpen(const std::shared_ptr<PortakDev>& device);
  void DisplayClose();
  // Shows text on row 1 or 2; the register keeps its first 16 characters.
  zuv::Status DisplayText(const std::string& text, std::int16_t row);

 private:
  Attachment attachment_{Component::kDisplay};
};

}  // namespace zuv::kit
