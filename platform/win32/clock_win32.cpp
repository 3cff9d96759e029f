#include <windows.h>

#include "platform/clock.h"

namespace zuv::platform {
namespace {

class WindowsClock final : public Clock {
 public:
  LocalDateTime Now() const override {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  }

  std::uint32_t TickCount() const override { return ::GetTickCount(); }
};

}  // namespace

Clock& SystemClock() {
  static WindowsClock clock;
  return clock;
}

// Windows has no per-thread slack to give up: its waits end on the system timer's tick.
void AskForPreciseWaits() {}

}  // namespace zuv::platform
