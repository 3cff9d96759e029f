/*
 * Drives test code on a FakeClock without real waiting. Each ProcessPending turn runs, in order,
 * the posted callbacks, the RunAfter callbacks now due, the signalled watches and the due timers.
 * WaitForEvent returns at once when something is ready. Otherwise it runs the settle step and then
 * moves the clock to the nearest timer or scheduled callback, capped by the time-out. RunFor
 * alternates the two until its end tick. signalled_ holds one flag per watch; SignalHandle sets it
 * and a turn clears it.
 */
#include "platform/fake/fake_message_loop.h"

#include <algorithm>

namespace zuv::platform {

void FakeMessageLoop::ProcessPending() {
  ++process_calls_;
  posted_.RunQueued();

  // Scheduled callbacks due now, in due order; ones scheduled meanwhile wait for the next turn.
  std::uint32_t now = clock_.TickCount();
  std::vector<Scheduled> due;
  // The not-yet-due entries stay at the front in their scheduling order, and the due ones are
  // moved out, so a callback that RunAfter adds during this turn waits for a later one.
  auto split = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                     [&](const Scheduled& s) { return !loop_detail::TickReached(now, s.due); });
  std::move(split, scheduled_.end(), std::back_inserter(due));
  scheduled_.erase(split, scheduled_.end());
  // Orders by the wrapping difference of due ticks, so the order survives the counter's wrap: with
  // a.due 0xFFFFFFF0 and b.due 0x10, a.due - b.due is -32 as int32, so a runs first. Equal ticks
  // go by seq.
  std::stable_sort(due.begin(), due.end(), [&](const Scheduled& a, const Scheduled& b) {
    return static_cast<std::int32_t>(a.due - b.due) < 0 || (a.due == b.due && a.seq < b.seq);
  });
  for (std::size_t i = 0; i < due.size(); ++i) {
    try {
      due[i].callback();
    } catch (...) {
      // The throwing callback is dropped; the due ones after it go back into scheduled_ and run at
      // the next turn, since they are still due.
      for (std::size_t j = i + 1; j < due.size(); ++j) scheduled_.push_back(std::move(due[j]));
      throw;
    }
  }

  for (const auto& watch : watches_.Snapshot()) {
    auto it = signalled_.find(watch.id);
    if (it == signalled_.end() || !it->second) continue;
    // The flag is cleared before the callback, so a SignalHandle made inside the callback arms the
    // watch again for the next turn instead of being lost.
    it->second = false;
    watches_.Run(watch.id);
  }

  timers_.RunDue(clock_);
}

bool FakeMessageLoop::AnythingReady() const {
  if (!posted_.Empty()) return true;
  for (const auto& [id, ready] : signalled_) {
    if (ready) return true;
  }
  auto next = MsUntilNext();
  // A timer or scheduled callback counts as ready only when it is due now (0 ms left).
  return next && *next == 0;
}

std::optional<std::uint32_t> FakeMessageLoop::MsUntilNext() const {
  std::uint32_t now = clock_.TickCount();
  std::optional<std::uint32_t> best = timers_.MsUntilNext(now);
  for (const auto& s : scheduled_) {
    std::uint32_t ms = loop_detail::TickReached(now, s.due) ? 0 : s.due - now;
    if (!best || ms < *best) best = ms;
  }
  return best;
}

void FakeMessageLoop::WaitForEvent(std::uint32_t timeout_ms) {
  ++wait_calls_;
  if (AnythingReady()) return;
  if (settle_) {
    settle_();
    if (AnythingReady()) return;
  }
  std::uint32_t step = timeout_ms;
  // Advances by the smaller of the time-out and the time to the next event. With a time-out of
  // 1000 and a timer due in 250, the clock moves 250 and the timer runs at the next turn.
  if (auto next = MsUntilNext(); next && *next < step) step = *next;
  clock_.Advance(step);
}

MessageLoop::TimerId FakeMessageLoop::SetTimer(std::uint32_t interval_ms, Callback callback) {
  return timers_.Add(interval_ms, std::move(callback), clock_.TickCount());
}

void FakeMessageLoop::KillTimer(TimerId id) { timers_.Remove(id); }

void FakeMessageLoop::Post(Callback callback) { posted_.Push(std::move(callback)); }

MessageLoop::WatchId FakeMessageLoop::AddWatch(IoHandle handle, Callback callback) {
  WatchId id = watches_.Add(handle, std::move(callback));
  signalled_[id] = false;
  return id;
}

void FakeMessageLoop::RemoveWatch(WatchId id) {
  watches_.Remove(id);
  signalled_.erase(id);
}

void FakeMessageLoop::RunAfter(std::uint32_t delay_ms, Callback callback) {
  scheduled_.push_back({clock_.TickCount() + delay_ms, ++schedule_seq_, std::move(callback)});
}

void FakeMessageLoop::SignalHandle(IoHandle handle) {
  for (const auto& watch : watches_.Snapshot()) {
    if (watch.handle == handle) signalled_[watch.id] = true;
  }
}

void FakeMessageLoop::RunFor(std::uint32_t ms) {
  const std::uint32_t end = clock_.TickCount() + ms;
  for (;;) {
    ProcessPending();
    std::uint32_t now = clock_.TickCount();
    if (loop_detail::TickReached(now, end)) return;
    // end has not been reached, so end - now is the positive time left and WaitForEvent never
    // passes end.
    WaitForEvent(end - now);
  }
}

}  // namespace zuv::platform
