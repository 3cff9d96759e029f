#pragma once
// A clock that tests set and advance by hand.
#include "platform/clock.h"

namespace zuv::platform {

class FakeClock final : public Clock {
 public:
  LocalDateTime Now() const override { return now_; }
  std::uint32_t TickCount() const override { return ticks_; }

  void SetNow(const LocalDateTime& now) { now_ = now; }
  void SetTicks(std::uint32_t ticks) { ticks_ = ticks; }
  void Advance(std::uint32_t ms) { ticks_ += ms; }

 private:
  LocalDateTime now_{2024, 3, 5, 14, 7, 0};
  std::uint32_t ticks_ = 1000;
};

}  // namespace zuv::platform
