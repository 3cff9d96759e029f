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

// Asks the system to end the calling thread's timed waits as close to their deadline as it can,
// for a thread that paces a line: left alone, Linux lets each such wait run up to 50 us late
// to group wake-ups, half a character's wire time at 115200 baud on every answer paced.
// Best effort; nothing changes where the system offers no such setting.
void AskForPreciseWaits();

}  // namespace zuv::platform
