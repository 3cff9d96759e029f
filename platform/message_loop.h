#pragma once
// The event loop of one thread. Every deliverable runs on its caller's one thread; work that
// must happen "meanwhile" (responses and unsolicited frames from the register link, timer ticks,
// window messages) runs when that thread processes its pending events, which it does on every
// turn of a wait. There are no worker threads in the core: a helper thread that must hand
// something to the loop's thread does it with Post(), the one thread-safe member.
//
// Events are: callbacks posted with Post(), readiness of watched I/O handles, and due timers
// (on Windows also every window message of the thread). Callbacks run only inside
// ProcessPending() on the loop's thread, so they may re-enter the caller: a callback that waits
// (and so processes events itself) is allowed, and the loop stays consistent if it does.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace zuv::platform {

class MessageLoop {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint32_t;  // 0 is never a valid id
  using WatchId = std::uint32_t;  // 0 is never a valid id
  // POSIX: a file descriptor, watched for readability (or hang-up/error).
  // Windows: a waitable HANDLE (event, overlapped I/O event), watched for being signalled;
  // testing an auto-reset event for the signal consumes it.
  using IoHandle = std::intptr_t;

  virtual ~MessageLoop() = default;

  // Runs the events that are ready now and returns without blocking: posted callbacks in
  // posting order, callbacks of ready I/O handles, due timers (on Windows also the thread's
  // window messages). Events that become ready while it runs may wait for the next call.
  virtual void ProcessPending() = 0;

  // Blocks until an event is ready or timeout_ms milliseconds have passed, whichever comes
  // first, and returns without running anything (the next ProcessPending() runs it). Returns
  // at once when an event is already ready. Never busy-waits.
  virtual void WaitForEvent(std::uint32_t timeout_ms) = 0;

  // A periodic timer: callback runs on every ProcessPending() at which interval_ms has passed
  // since the previous tick (ticks that were missed are not caught up). A callback that waits
  // sees its own timer tick again, nested. Returns the id to give to KillTimer.
  virtual TimerId SetTimer(std::uint32_t interval_ms, Callback callback) = 0;
  // Stops the timer; unknown ids are ignored. Safe inside the timer's own callback.
  virtual void KillTimer(TimerId id) = 0;

  // Runs callback on the loop's thread, at the next ProcessPending(), and wakes a
  // WaitForEvent() in progress. Thread-safe; may be called from any thread while the loop
  // exists.
  virtual void Post(Callback callback) = 0;

  // Calls callback whenever handle is ready (see IoHandle). The callback must consume the
  // readiness (read the data, reset the event) or remove the watch, or it runs again on every
  // turn. REQUIRES: handle stays valid until RemoveWatch.
  virtual WatchId AddWatch(IoHandle handle, Callback callback) = 0;
  // Unknown ids are ignored. Safe inside any callback.
  virtual void RemoveWatch(WatchId id) = 0;

  // The tick counter that this loop's timers and waits follow.
  virtual const Clock& clock() const = 0;
};

// The loop of the calling thread: the one installed with ScopedCurrentMessageLoop, otherwise
// the system loop of this thread, created on first use and destroyed when the thread ends.
MessageLoop& CurrentMessageLoop();

// A new system loop (poll() on POSIX, the thread's message queue on Windows) for the calling
// thread. Use it only on that thread (except Post).
std::unique_ptr<MessageLoop> NewSystemMessageLoop();

// Makes loop the current loop of this thread while it lives (tests install a fake this way).
class ScopedCurrentMessageLoop {
 public:
  explicit ScopedCurrentMessageLoop(MessageLoop& loop);
  ~ScopedCurrentMessageLoop();
  ScopedCurrentMessageLoop(const ScopedCurrentMessageLoop&) = delete;
  ScopedCurrentMessageLoop& operator=(const ScopedCurrentMessageLoop&) = delete;

 private:
  MessageLoop* previous_;
};

// A timer that is killed when its owner goes away.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ScopedTimer(MessageLoop& loop, std::uint32_t interval_ms, MessageLoop::Callback callback)
      : loop_(&loop), id_(loop.SetTimer(interval_ms, std::move(callback))) {}
  ~ScopedTimer() { Kill(); }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;
  ScopedTimer(ScopedTimer&& other) noexcept : loop_(other.loop_), id_(other.id_) { other.id_ = 0; }
  ScopedTimer& operator=(ScopedTimer&& other) noexcept {
    if (this != &other) {
      Kill();
      loop_ = other.loop_;
      id_ = other.id_;
      other.id_ = 0;
    }
    return *this;
  }
  void Kill() {
    if (loop_ && id_) loop_->KillTimer(id_);
    id_ = 0;
  }
  bool active() const { return id_ != 0; }

 private:
  MessageLoop* loop_ = nullptr;
  MessageLoop::TimerId id_ = 0;
};

}  // namespace zuv::platform
