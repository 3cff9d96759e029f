#pragma once
// Result codes of the kit components for calls that never reached the register. Like the
// link's own codes (kCodeTimedOut -1001, kCodeDisconnected -1002, kCodeBadAnswer -1003 in
// kit/link_endpoint.h) they are never 0 and never a code the register itself uses.
#include <cstdint>
#include <string>

#include "kit/link_endpoint.h"

namespace zuv::kit {

inline constexpr std::int32_t kCodePortClosed = -1101;   // the device object's line is not open
inline constexpr std::int32_t kCodeNotAttached = -1102;  // the component is not attached to a device object

// What a code says, for error messages: "the register did not answer", "the register
// answered 12", ...
std::string KitCodeText(std::int32_t code);

}  // namespace zuv::kit
