#include "kit/components/kit_codes.h"

namespace zuv::kit {

std::string KitCodeText(std::int32_t code) {
  switch (code) {
    case kCodeNotAttached: return "the component is not attached (open it on the device object first)";
    case kCodePortClosed: return "the port is not open";
    case kCodeTimedOut: return "the register did not answer";
    case kCodeDisconnected: return "the line is gone";
    case kCodeBadAnswer: return "the register's answer could not be read";
    case kCodeTooLong: return "not sent: the request is longer than the link carries";
    case kCodeNotSent: return "not sent: the request of an act could not be recorded, or an earlier one is unresolved";
    default: return "the register answered " + std::to_string(code);
  }
}

}  // namespace zuv::kit
