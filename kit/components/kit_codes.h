#pragma once
// The kit's results as the one error type, and the integers hosts see for them.
//
// A request that reached the register and was answered 0 is OK; one the register answered with
// another result is kRefused with that result as detail(). A request that never reached the
// register is one of kTimedOut, kDisconnected, kBadAnswer (the link), kPortClosed, kNotAttached
// (the device object and its components), kNotSent or kUnresolved (acts). Hosts see each as an
// integer: 0, the register's own result (positive), or one of the negative codes below, never a
// code the register uses. WireCode and StatusOfCode are the only places that convert.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"
#include "kit/link_endpoint.h"
#include "kit/link_message.h"

namespace zuv::kit {

inline constexpr std::int32_t kCodePortClosed = -1101;   // the device object's line is not open
inline constexpr std::int32_t kCodeNotAttached = -1102;  // the component is not attached to a device object

// The integer a host sees for status.
std::int32_t WireCode(const zuv::Status& status);
// The Status a host's integer stands for; `what` names the request in its message.
zuv::Status StatusOfCode(std::int32_t code, std::string_view what);
// The outcome of a reply from the link: its items when the register answered 0, otherwise the
// Status of its code, the request named by `what`.
zuv::StatusOr<Items> ItemsOf(Reply reply, std::string_view what);

}  // namespace zuv::kit
