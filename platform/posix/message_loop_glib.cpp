// The message loop over GLib's default main context. The loop's own events (posts, watched
// descriptors, timers) live in the shared tables; a wait adds them to the context for its
// duration as GLib sources, so one g_main_context_iteration() blocks until either one of them or
// a window event is ready.
#include "platform/posix/message_loop_glib.h"

#include <glib-unix.h>
#include <glib.h>
#include <poll.h>

#include <climits>
#include <vector>

#include "platform/loop_parts.h"

namespace zuv::platform {
namespace {

// GLib's own sources are dispatched at most this many rounds per ProcessPending(), so that a
// source that is always ready (an idle handler) cannot hold the caller.
constexpr int kMaxGlibRounds = 64;

class GlibMessageLoop final : public MessageLoop {
 public:
  GlibMessageLoop() : context_(g_main_context_ref(g_main_context_default())) {}
  ~GlibMessageLoop() override { g_main_context_unref(context_); }

  void ProcessPending() override {
    posted_.RunQueued();
    RunReadyWatches();
    timers_.RunDue(clock());
    for (int i = 0; i < kMaxGlibRounds && g_main_context_iteration(context_, FALSE); ++i) {
    }
  }

  void WaitForEvent(std::uint32_t timeout_ms) override {
    if (!posted_.Empty()) return;
    std::uint32_t wait_ms = timeout_ms;
    if (auto next = timers_.MsUntilNext(clock().TickCount()); next && *next < wait_ms) wait_ms = *next;
    if (wait_ms == 0 || AnyWatchReady()) return;

    // Each source below only ends the wait; what became ready runs at the next ProcessPending().
    bool woken = false;
    std::vector<GSource*> sources;
    auto end_wait = +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    };
    const guint interval = wait_ms > static_cast<std::uint32_t>(G_MAXUINT) ? G_MAXUINT : wait_ms;
    sources.push_back(g_timeout_source_new(interval));
    g_source_set_callback(sources.back(), end_wait, &woken, nullptr);
    for (const auto& watch : watches_.Snapshot()) {
      sources.push_back(g_unix_fd_source_new(static_cast<int>(watch.handle),
                                             static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)));
      GUnixFDSourceFunc fd_ready = +[](int, GIOCondition, gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      };
      g_source_set_callback(sources.back(), G_SOURCE_FUNC(fd_ready), &woken, nullptr);
    }
    for (GSource* source : sources) g_source_attach(source, context_);
    // Post() wakes the context from another thread. A window event dispatched here counts as
    // the event the caller waited for; so does a post.
    if (posted_.Empty()) g_main_context_iteration(context_, TRUE);
    for (GSource* source : sources) {
      g_source_destroy(source);
      g_source_unref(source);
    }
  }

  TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override {
    return timers_.Add(interval_ms, std::move(callback), clock().TickCount());
  }

  void KillTimer(TimerId id) override { timers_.Remove(id); }

  void Post(Callback callback) override {
    if (posted_.Push(std::move(callback))) g_main_context_wakeup(context_);
  }

  WatchId AddWatch(IoHandle handle, Callback callback) override { return watches_.Add(handle, std::move(callback)); }

  void RemoveWatch(WatchId id) override { watches_.Remove(id); }

  const Clock& clock() const override { return SystemClock(); }

 private:
  std::vector<pollfd> WatchPollSet(const std::vector<loop_detail::WatchTable::Watch>& snapshot) const {
    std::vector<pollfd> fds;
    for (const auto& watch : snapshot) fds.push_back({static_cast<int>(watch.handle), POLLIN, 0});
    return fds;
  }

  bool AnyWatchReady() const {
    if (watches_.empty()) return false;
    std::vector<pollfd> fds = WatchPollSet(watches_.Snapshot());
    if (::poll(fds.data(), fds.size(), 0) <= 0) return false;
    for (const pollfd& fd : fds)
      if (fd.revents & (POLLIN | POLLHUP | POLLERR)) return true;
    return false;
  }

  void RunReadyWatches() {
    if (watches_.empty()) return;
    std::vector<loop_detail::WatchTable::Watch> snapshot = watches_.Snapshot();
    std::vector<pollfd> fds = WatchPollSet(snapshot);
    if (::poll(fds.data(), fds.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
      // POLLNVAL (a closed descriptor) is not readiness: the owner is expected to remove it.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watches_.Run(snapshot[i].id);
    }
  }

  GMainContext* context_;
  loop_detail::PostQueue posted_;
  loop_detail::TimerTable timers_;
  loop_detail::WatchTable watches_;
};

}  // namespace

std::unique_ptr<MessageLoop> NewGlibMessageLoop() { return std::make_unique<GlibMessageLoop>(); }

}  // namespace zuv::platform
