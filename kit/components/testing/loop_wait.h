#pragma once
// For tests on a real message loop: runs the loop, blocking between events, until a condition
// holds. The limit only keeps a broken test from hanging; no result depends on it.
#include <cstdint>
#include <functional>

#include "platform/message_loop.h"

namespace zuv::kit::testing {

inline bool RunLoopUntil(platform::MessageLoop& loop, const std::function<bool()>& done,
                         std::uint32_t limit_ms = 20000) {
  const std::uint32_t start = loop.clock().TickCount();
  loop.ProcessPending();
  while (!done()) {
    if (loop.clock().TickCount() - start > limit_ms) return false;
    loop.WaitForEvent(200);
    loop.ProcessPending();
  }
  return true;
}

}  // namespace zuv::kit::testing
