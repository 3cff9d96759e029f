#pragma once
// Local date and time and the millisecond tick counter.
#include <cstdint>

namespace zuv::platform {

struct LocalDateTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local wall-clock date and time of this machine.
  virtual LocalDateTime Now() const = 0;
  // Milliseconds since an arbitrary start; wraps around at 2^32 like the Windows tick counter.
  // Callers measure intervals as unsigned differences, which survive the wrap.
  virtual std::uint32_t TickCount() const = 0;
};

// The machine's clock. Lives for the whole process.
Clock& SystemClock();

}  // namespace zuv::platform
