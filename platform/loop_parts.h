#pragma once
// Pieces shared by the message-loop implementations (POSIX, fake): the thread-safe queue of
// posted callbacks and the tables of timers and watches. Callbacks are held by shared_ptr so
// that a callback may kill its own timer or watch while it runs; tables are walked over a
// snapshot of ids, each looked up again before it runs, so callbacks may add or remove entries
// and may run the loop again (nested) at any point.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/message_loop.h"

namespace zuv::platform::loop_detail {

using Callback = MessageLoop::Callback;

class PostQueue {
 public:
  // Returns true when the queue was empty, i.e. the loop's thread may need waking.
  bool Push(Callback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool was_empty = queue_.empty();
    queue_.push_back(std::move(callback));
    return was_empty;
  }

  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty();
  }

  // Runs the callbacks queued now, in order. Callbacks posted meanwhile wait for the next call.
  // If one throws, the ones not yet run go back to the front of the queue before the exception
  // leaves; the return value is then meaningless.
  void RunQueued() {
    std::deque<Callback> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch.swap(queue_);
    }
    while (!batch.empty()) {
      Callback callback = std::move(batch.front());
      batch.pop_front();
      try {
        callback();
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!batch.empty()) {
          queue_.push_front(std::move(batch.back()));
          batch.pop_back();
        }
        throw;
      }
    }
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Callback> queue_;
};

// True when tick a is at or after tick b, on the wrapping 32-bit tick counter.
inline bool TickReached(std::uint32_t now, std::uint32_t due) {
  return static_cast<std::int32_t>(now - due) >= 0;
}

class TimerTable {
 public:
  MessageLoop::TimerId Add(std::uint32_t interval_ms, Callback callback, std::uint32_t now) {
    MessageLoop::TimerId id = ++last_id_;
    if (id == 0) id = ++last_id_;
    timers_[id] = Entry{interval_ms, now + interval_ms, std::make_shared<Callback>(std::move(callback))};
    return id;
  }

  void Remove(MessageLoop::TimerId id) { timers_.erase(id); }

  // Milliseconds from now to the earliest due timer (0 when one is due); none without timers.
  std::optional<std::uint32_t> MsUntilNext(std::uint32_t now) const {
    std::optional<std::uint32_t> best;
    for (const auto& [id, entry] : timers_) {
      std::uint32_t ms = TickReached(now, entry.due) ? 0 : entry.due - now;
      if (!best || ms < *best) best = ms;
    }
    return best;
  }

  // Runs every timer due at clock's current tick; each is rescheduled one interval after the
  // tick at which it ran, before its callback runs.
  void RunDue(const Clock& clock) {
    std::vector<MessageLoop::TimerId> ids;
    ids.reserve(timers_.size());
    for (const auto& [id, entry] : timers_) ids.push_back(id);
    for (MessageLoop::TimerId id : ids) {
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;
      std::uint32_t now = clock.TickCount();
      if (!TickReached(now, it->second.due)) continue;
      it->second.due = now + it->second.interval;
      std::shared_ptr<Callback> callback = it->second.callback;
      (*callback)();
    }
  }

  bool empty() const { return timers_.empty(); }
  std::size_t size() const { return timers_.size(); }

 private:
  struct Entry {
    std::uint32_t interval;
    std::uint32_t due;
    std::shared_ptr<Callback> callback;
  };
  std::map<MessageLoop::TimerId, Entry> timers_;
  MessageLoop::TimerId last_id_ = 0;
};

class WatchTable {
 public:
  struct Watch {
    MessageLoop::WatchId id;
    MessageLoop::IoHandle handle;
  };

  MessageLoop::WatchId Add(MessageLoop::IoHandle handle, Callback callback) {
    MessageLoop::WatchId id = ++last_id_;
    if (id == 0) id = ++last_id_;
    watches_[id] = Entry{handle, std::make_shared<Callback>(std::move(callback))};
    return id;
  }

  void Remove(MessageLoop::WatchId id) { watches_.erase(id); }

  std::vector<Watch> Snapshot() const {
    std::vector<Watch> out;
    out.reserve(watches_.size());
    for (const auto& [id, entry] : watches_) out.push_back({id, entry.handle});
    return out;
  }

  // Runs the watch's callback if it is still registered.
  void Run(MessageLoop::WatchId id) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    std::shared_ptr<Callback> callback = it->second.callback;
    (*callback)();
  }

  bool Contains(MessageLoop::WatchId id) const { return watches_.count(id) != 0; }
  bool empty() const { return watches_.empty(); }

 private:
  struct Entry {
    MessageLoop::IoHandle handle;
    std::shared_ptr<Callback> callback;
  };
  std::map<MessageLoop::WatchId, Entry> watches_;
  MessageLoop::WatchId last_id_ = 0;
};

}  // namespace zuv::platform::loop_detail
