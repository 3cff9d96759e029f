#include "platform/posix/fd_stream_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace zuv::platform {
namespace {

// recvmsg() on a socket whose segments the system stamps as they arrive (SO_TIMESTAMPNS): *age
// becomes how long ago the latest of the segments read arrived, zero when nothing says.
ssize_t ReadStamped(int fd, char* buf, std::size_t want, std::chrono::nanoseconds* age) {
  iovec iov{buf, want};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &msg, 0);
  if (n <= 0) return n;
  *age = std::chrono::nanoseconds(0);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS) continue;
    // The stamp is on the wall clock; only the age is handed on, so a step of the wall clock
    // makes at most this one age wrong (never negative: a reader that trusts an age must still
    // bound it by what it saw itself).
    timespec stamp{}, now{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto d = std::chrono::seconds(now.tv_sec - stamp.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - stamp.tv_nsec);
    if (d > std::chrono::nanoseconds(0)) *age = d;
  }
  return n;
}

}  // namespace

std::string PosixError(const std::string& context, int err) {
  return context + ": " + ::strerror(err);
}

FdStream::FdStream(int fd, std::string name, int keep_fd) : fd_(fd), keep_fd_(keep_fd), name_(std::move(name)) {
  struct stat st {};
  is_socket_ = ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
  if (is_socket_) {
    // The system stamps each segment as it arrives; Read hands on how long ago that was.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  if (::pipe(wake_) == 0) {
    ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(wake_[1], F_SETFL, O_NONBLOCK);
    ::fcntl(wake_[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(wake_[1], F_SETFD, FD_CLOEXEC);
  } else {
    wake_[0] = wake_[1] = -1;
  }
}

FdStream::~FdStream() {
  Close();
  ::close(fd_);
  if (keep_fd_ >= 0) ::close(keep_fd_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

IoStatus FdStream::Fail(const std::string& what) {
  {
    std::lock_guard<std::mutex> lock(error_mu_);
    if (error_.empty()) error_ = what;
  }
  closed_ = true;
  return IoStatus::kClosed;
}

std::string FdStream::error() const {
  std::lock_guard<std::mutex> lock(error_mu_);
  return error_;
}

void FdStream::Close() {
  if (closed_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(error_mu_);
    if (error_.empty()) error_ = name_ + ": closed";
  }
  if (wake_[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
}

IoStatus FdStream::Write(std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (closed_) return IoStatus::kClosed;
    // A socket whose peer has gone would raise SIGPIPE on write(), which ends the whole
    // process unless the host ignores it; send() without the signal reports EPIPE instead, and
    // the host's signal settings stay as they are. Terminals and pseudo-terminals raise no
    // SIGPIPE: a line without peer reports EIO.
    ssize_t n = is_socket_ ? ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL)
                           : ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The line's output buffer is full: wait until it drains (or the stream is closed).
      struct pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, -1);
      if (r < 0 && errno != EINTR) return Fail(PosixError(name_, errno));
      if (p[0].revents & (POLLERR | POLLNVAL)) return Fail(name_ + ": line failed");
      continue;
    }
    return Fail(PosixError(name_, n < 0 ? errno : EIO));
  }
  return IoStatus::kOk;
}

IoStatus FdStream::Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (closed_) return IoStatus::kClosed;
    char buf[4096];
    std::size_t want = max < sizeof buf ? max : sizeof buf;
    ssize_t n = is_socket_ ? ReadStamped(fd_, buf, want, &last_read_age_) : ::read(fd_, buf, want);
    if (n > 0) {
      out->append(buf, static_cast<std::size_t>(n));
      return IoStatus::kOk;
    }
    if (n == 0) return Fail(name_ + ": the peer closed the line");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(PosixError(name_, errno));

    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return IoStatus::kTimeout;
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return Fail(PosixError(name_, errno));
    if (r == 0) return IoStatus::kTimeout;
    if (p[0].revents & POLLNVAL) return Fail(name_ + ": line failed");
    // POLLHUP / POLLERR: the next read reports end of file or the error.
  }
}

}  // namespace zuv::platform
