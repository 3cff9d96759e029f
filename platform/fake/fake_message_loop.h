#pragma once
// A message loop for tests: no real waiting. Time is the FakeClock's; WaitForEvent moves the
// clock forward to the next due event (timer or scheduled callback) or to the end of the
// time-out, whichever comes first, so code that waits 8 seconds finishes at once and its tick
// counts agree with the clock. Tests schedule work "later" with RunAfter and watch the turns.
//
// Events that other threads post (a line's thread handing over what the register answered)
// come in real time, while the fake clock would jump at once. A test whose code waits for them
// gives the loop a settle step (SetSettle): WaitForEvent runs it before it lets time pass, and
// lets time pass only when nothing was posted meanwhile. The step blocks until those threads
// have nothing more in hand, so the loop's time stands still while they work and the waits on
// it end as they would on a register that answers at once.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/loop_parts.h"
#include "platform/message_loop.h"

namespace zuv::platform {

class FakeMessageLoop final : public MessageLoop {
 public:
  // REQUIRES: clock outlives the loop.
  explicit FakeMessageLoop(FakeClock& clock) : clock_(clock) {}

  void ProcessPending() override;
  void WaitForEvent(std::uint32_t timeout_ms) override;
  TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override;
  void KillTimer(TimerId id) override;
  void Post(Callback callback) override;  // thread-safe
  WatchId AddWatch(IoHandle handle, Callback callback) override;
  void RemoveWatch(WatchId id) override;
  const Clock& clock() const override { return clock_; }

  // Runs callback at the first ProcessPending at or after delay_ms from now.
  void RunAfter(std::uint32_t delay_ms, Callback callback);
  // Makes every watch of handle ready once: their callbacks run at the next ProcessPending.
  void SignalHandle(IoHandle handle);
  // Lets time pass for ms milliseconds, processing every event at its due time.
  void RunFor(std::uint32_t ms);
  // Runs settle in every WaitForEvent that finds nothing ready, before time passes (see above);
  // null removes it. settle runs on the loop's thread and must not run the loop.
  void SetSettle(std::function<void()> settle) { settle_ = std::move(settle); }

  // Turns taken so far, for tests that check that waits block instead of spinning.
  int process_calls() const { return process_calls_; }
  int wait_calls() const { return wait_calls_; }
  int timer_count() const { return static_cast<int>(timers_.size()); }

 private:
  bool AnythingReady() const;
  // Ticks until the earliest timer or scheduled callback, if any.
  std::optional<std::uint32_t> MsUntilNext() const;

  FakeClock& clock_;
  std::function<void()> settle_;
  loop_detail::PostQueue posted_;
  loop_detail::TimerTable timers_;
  loop_detail::WatchTable watches_;
  std::map<WatchId, bool> signalled_;
  struct Scheduled {
    std::uint32_t due;
    std::uint64_t seq;  // order of scheduling, for callbacks due at the same tick
    Callback callback;
  };
  std::vector<Scheduled> scheduled_;
  std::uint64_t schedule_seq_ = 0;
  int process_calls_ = 0;
  int wait_calls_ = 0;
};

}  // namespace zuv::platform
