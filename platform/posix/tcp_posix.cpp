/*
 * TCP connections and a listener on POSIX sockets; each connected or accepted socket is wrapped in
 * an FdStream with TCP_NODELAY set. Names are resolved with getaddrinfo into an AddrList that
 * frees them on every return path. ConnectTcp and ListenTcp try each resolved address in turn and
 * report the last failure if none works. The listener waits for peers with poll over its socket
 * plus a self-pipe, so a Close from another thread ends a pending Accept.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/fd_stream_posix.h"
#include "platform/tcp.h"

namespace zuv::platform {
namespace {

std::string Address(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// Owns the getaddrinfo result; the destructor frees it, so early returns need no cleanup.
struct AddrList {
  addrinfo* list = nullptr;
  ~AddrList() {
    if (list) ::freeaddrinfo(list);
  }
};

Status Resolve(const std::string& host, std::uint16_t port, bool passive, AddrList* out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  std::string service = std::to_string(port);
  // An empty host passes null, which with AI_PASSIVE means all local addresses and otherwise the
  // loopback address.
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out->list);
  if (rc != 0) return Status::IoError(Address(host, port) + ": " + ::gai_strerror(rc));
  return Status::Ok();
}

void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

class PosixListener final : public TcpListener {
 public:
  PosixListener(int fd, std::string address, std::uint16_t port) : fd_(fd), address_(std::move(address)), port_(port) {
    // Without a wake pipe the listener still works, but Accept polls only the socket and Close
    // cannot cut a wait short.
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
  }
  ~PosixListener() override {
    Close();
    ::close(fd_);
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
  }

  StatusOr<std::unique_ptr<ByteStream>> Accept(std::uint32_t timeout_ms) override {
    if (closed_) return Status::IoError(address_ + ": listener closed");
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, static_cast<int>(timeout_ms));
    // Checked again after the wait, since Close may have run during poll and written the wake
    // byte.
    if (closed_) return Status::IoError(address_ + ": listener closed");
    if (r < 0 && errno != EINTR) return Status::IoError(PosixError(address_, errno));
    // An interrupted poll and a plain timeout both report kTimedOut.
    if (r <= 0) return NoPeer(timeout_ms);
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int c = ::accept(fd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (c < 0) {
      // EAGAIN, EINTR and ECONNABORTED mean no peer could be taken this time; they become a
      // timeout rather than an error.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) return Status::IoError(PosixError(address_, errno));
      return NoPeer(timeout_ms);
    }
    ::fcntl(c, F_SETFD, FD_CLOEXEC);
    NoDelay(c);
    // Kept as "?" if getnameinfo fails, so the stream's name is still readable.
    char host[NI_MAXHOST] = "?";
    char serv[NI_MAXSERV] = "?";
    ::getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    return std::unique_ptr<ByteStream>(std::make_unique<FdStream>(c, std::string("tcp peer ") + host + ":" + serv));
  }

  std::uint16_t port() const override { return port_; }

  void Close() override {
    // The exchange makes Close idempotent: only the first call writes to the wake pipe.
    if (closed_.exchange(true)) return;
    if (wake_[1] >= 0) {
      char b = 1;
      [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    }
  }

 private:
  Status NoPeer(std::uint32_t timeout_ms) const {
    return {StatusCode::kTimedOut, address_ + ": no peer within " + std::to_string(timeout_ms) + " ms"};
  }

  int fd_;
  int wake_[2] = {-1, -1};
  std::string address_;
  std::uint16_t port_;
  std::atomic<bool> closed_{false};
};

}  // namespace

StatusOr<std::unique_ptr<ByteStream>> ConnectTcp(const std::string& host, std::uint16_t port,
                                                 std::uint32_t timeout_ms) {
  AddrList addrs;
  ZUV_RETURN_IF_ERROR(Resolve(host, port, false, &addrs));
  std::string last = Address(host, port) + ": no address";
  for (addrinfo* a = addrs.list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = PosixError(Address(host, port), errno);
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    // The socket is non-blocking, so connect returns EINPROGRESS, and polling for writability
    // bounds the wait by timeout_ms.
    if (rc != 0 && errno == EINPROGRESS) {
      struct pollfd p = {fd, POLLOUT, 0};
      rc = ::poll(&p, 1, static_cast<int>(timeout_ms));
      if (rc == 0) {
        last = Address(host, port) + ": no answer within " + std::to_string(timeout_ms) + " ms";
        ::close(fd);
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
      errno = err;
    }
    if (rc != 0) {
      last = PosixError(Address(host, port), errno);
      ::close(fd);
      continue;
    }
    NoDelay(fd);
    return std::unique_ptr<ByteStream>(std::make_unique<FdStream>(fd, "tcp:" + Address(host, port)));
  }
  return Status::IoError(last);
}

StatusOr<std::unique_ptr<TcpListener>> ListenTcp(const std::string& host, std::uint16_t port) {
  AddrList addrs;
  ZUV_RETURN_IF_ERROR(Resolve(host, port, true, &addrs));
  std::string last = Address(host, port) + ": no address";
  for (addrinfo* a = addrs.list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = PosixError(Address(host, port), errno);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The backlog allows one pending connection.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
      last = PosixError(Address(host, port), errno);
      ::close(fd);
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // Port 0 asks the system to pick a port; getsockname reads back the one actually bound, for
    // IPv4 or IPv6. For example, 0 becomes 41234.
    std::uint16_t actual = port;
    if (bound.ss_family == AF_INET) actual = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (bound.ss_family == AF_INET6) actual = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return std::unique_ptr<TcpListener>(std::make_unique<PosixListener>(fd, Address(host, actual), actual));
  }
  return Status::IoError(last);
}

}  // namespace zuv::platform
