#include <sys/prctl.h>
#include <time.h>

#include "platform/clock.h"

namespace zuv::platform {
namespace {

class PosixClock final : public Clock {
 public:
  LocalDateTime Now() const override {
    time_t now = ::time(nullptr);
    struct tm tm {};
    ::localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }

  std::uint32_t TickCount() const override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

void AskForPreciseWaits() {
  // The timer slack of this thread, in nanoseconds (1 is the least the call takes).
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace zuv::platform
