// The POSIX message loop: poll() over the watched descriptors and a self-pipe that Post()
// writes to, with the timeout cut to the earliest due timer.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/loop_parts.h"
#include "platform/message_loop.h"

namespace zuv::platform {
namespace {

std::string PosixError(const std::string& context, int error) {
  return context + ": " + ::strerror(error);
}

class PosixMessageLoop final : public MessageLoop {
 public:
  PosixMessageLoop() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error(PosixError("message loop wake pipe", errno));
    wake_read_ = fds[0];
    wake_write_ = fds[1];
    for (int fd : fds) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }

  ~PosixMessageLoop() override {
    ::close(wake_read_);
    ::close(wake_write_);
  }

  void ProcessPending() override {
    // The pipe is read only after a wait saw it readable: most turns are timer ticks.
    if (wake_readable_) {
      wake_readable_ = false;
      DrainWakePipe();
    }
    posted_.RunQueued();
    RunReadyWatches();
    timers_.RunDue(clock());
  }

  void WaitForEvent(std::uint32_t timeout_ms) override {
    if (!posted_.Empty()) return;
    std::uint32_t wait_ms = timeout_ms;
    if (auto next = timers_.MsUntilNext(clock().TickCount()); next && *next < wait_ms) wait_ms = *next;
    std::vector<pollfd> fds = PollSet();
    int timeout = wait_ms > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(wait_ms);
    // EINTR and other failures just end this wait; the caller's next turn looks again.
    if (::poll(fds.data(), fds.size(), timeout) > 0 && fds[0].revents != 0) wake_readable_ = true;
  }

  TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override {
    return timers_.Add(interval_ms, std::move(callback), clock().TickCount());
  }

  void KillTimer(TimerId id) override { timers_.Remove(id); }

  void Post(Callback callback) override {
    if (posted_.Push(std::move(callback))) {
      char byte = 1;
      // A full pipe already wakes the loop; nothing more to do then.
      [[maybe_unused]] ssize_t n = ::write(wake_write_, &byte, 1);
    }
  }

  WatchId AddWatch(IoHandle handle, Callback callback) override {
    return watches_.Add(handle, std::move(callback));
  }

  void RemoveWatch(WatchId id) override { watches_.Remove(id); }

  const Clock& clock() const override { return SystemClock(); }

 private:
  void DrainWakePipe() {
    char buffer[64];
    while (::read(wake_read_, buffer, sizeof buffer) > 0) {
    }
  }

  // The wake pipe first, then one entry per watch in snapshot order.
  std::vector<pollfd> PollSet() const {
    std::vector<pollfd> fds;
    fds.push_back({wake_read_, POLLIN, 0});
    for (const auto& watch : watches_.Snapshot()) fds.push_back({static_cast<int>(watch.handle), POLLIN, 0});
    return fds;
  }

  void RunReadyWatches() {
    if (watches_.empty()) return;
    std::vector<loop_detail::WatchTable::Watch> snapshot = watches_.Snapshot();
    std::vector<pollfd> fds;
    for (const auto& watch : snapshot) fds.push_back({static_cast<int>(watch.handle), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
      // POLLNVAL (a closed descriptor) is not readiness: the owner is expected to remove it.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watches_.Run(snapshot[i].id);
    }
  }

  bool wake_readable_ = false;
  int wake_read_ = -1;
  int wake_write_ = -1;
  loop_detail::PostQueue posted_;
  loop_detail::TimerTable timers_;
  loop_detail::WatchTable watches_;
};

}  // namespace

std::unique_ptr<MessageLoop> NewSystemMessageLoop() { return std::make_unique<PosixMessageLoop>(); }

}  // namespace zuv::platform
