/*
 * Blocking TCP streams and a listener built on Winsock event objects, for callers that need
 * bounded waits and a Close from another thread. Resolve starts Winsock once and looks up
 * addresses; ConnectTcp tries them in order with a non-blocking connect bounded by select, and
 * ListenTcp binds the first that works. Each connected or accepted socket becomes a SocketStream,
 * which pairs a network event with a manual-reset closed event so any wait ends on activity,
 * time-out or close. The first error text is recorded, and after it every call reports the stream
 * closed.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/tcp.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

// Example: "localhost" and 8080 give "localhost:8080"; an empty host gives ":8080".
std::string Address(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// WSAStartup runs once per process through the function-local static. Its result is kept, so a
// failed start is reported again on every call without retrying.
Status StartWinsock() {
  static int rc = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (rc != 0) return Status::IoError(WindowsError("winsock", static_cast<DWORD>(rc)));
  return Status::Ok();
}

// A socket whose readiness is reported through an event (WSAEventSelect), so that waits can
// be bounded and cut short by Close() from another thread.
class SocketStream final : public ByteStream {
 public:
  // WSAEventSelect also makes the socket non-blocking, so send and recv return WSAEWOULDBLOCK
  // instead of stalling. The closed event is manual-reset, so once set it stays set and wakes
  // every later wait.
  SocketStream(SOCKET s, std::string name) : s_(s), name_(std::move(name)) {
    net_event_ = ::WSACreateEvent();
    closed_event_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::WSAEventSelect(s_, net_event_, FD_READ | FD_WRITE | FD_CLOSE);
  }
  ~SocketStream() override {
    Close();
    ::closesocket(s_);
    ::WSACloseEvent(net_event_);
    ::CloseHandle(closed_event_);
  }

  // send may take part of the data or none. On WSAEWOULDBLOCK it waits for socket activity with no
  // limit; only Close or a failure ends that wait early.
  IoStatus Write(std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      if (closed_) return IoStatus::kClosed;
      int n = ::send(s_, data.data() + done, static_cast<int>(data.size() - done), 0);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      int err = ::WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return Fail(WindowsError(name_, static_cast<DWORD>(err)));
      if (!Wait(INFINITE)) return IoStatus::kClosed;
    }
    return IoStatus::kOk;
  }

  // Tries recv first and waits only when no data is ready. Example: timeout 500 ms with 200
  // already spent waits at most 300 ms before trying again.
  IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    DWORD start = ::GetTickCount();
    for (;;) {
      if (closed_) return IoStatus::kClosed;
      char buf[4096];
      int want = static_cast<int>(max < sizeof buf ? max : sizeof buf);
      int n = ::recv(s_, buf, want, 0);
      if (n > 0) {
        out->append(buf, static_cast<std::size_t>(n));
        return IoStatus::kOk;
      }
      // recv returning 0 means an orderly shutdown by the peer; it is recorded as the stream's
      // error.
      if (n == 0) return Fail(name_ + ": the peer closed the connection");
      int err = ::WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return Fail(WindowsError(name_, static_cast<DWORD>(err)));
      DWORD spent = ::GetTickCount() - start;
      if (spent >= timeout_ms) return IoStatus::kTimeout;
      // A false Wait means either close or time-out, told apart by the flag.
      if (!Wait(timeout_ms - spent)) return closed_ ? IoStatus::kClosed : IoStatus::kTimeout;
    }
  }

  // Only the first call acts. Setting the event wakes a Wait blocked in another thread; the socket
  // itself stays open until the destructor.
  void Close() override {
    if (closed_.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (error_.empty()) error_ = name_ + ": closed";
    }
    ::SetEvent(closed_event_);
  }

  std::string error() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }
  std::string name() const override { return name_; }

 private:
  // True when the socket reported activity; false on time-out or Close().
  bool Wait(DWORD timeout_ms) {
    HANDLE waits[2] = {net_event_, closed_event_};
    DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, timeout_ms);
    if (w != WAIT_OBJECT_0) return false;
    WSANETWORKEVENTS ne;
    ::WSAEnumNetworkEvents(s_, net_event_, &ne);  // resets the event
    return true;
  }

  // Besides recording the first error, it sets the closed event so a wait in another thread ends
  // too.
  IoStatus Fail(const std::string& what) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (error_.empty()) error_ = what;
    }
    closed_ = true;
    ::SetEvent(closed_event_);
    return IoStatus::kClosed;
  }

  SOCKET s_;
  WSAEVENT net_event_;
  HANDLE closed_event_;
  std::string name_;
  // Atomic because Close may come from another thread during a read or write.
  std::atomic<bool> closed_{false};
  // Guards only error_, which Close, Fail and error() can touch from different threads.
  mutable std::mutex mu_;
  std::string error_;
};

// Disables Nagle batching so short writes go out at once. A failure here is ignored and only
// leaves batching on.
void NoDelay(SOCKET s) {
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// Listening socket selected for accept readiness, with the same closed event scheme as
// SocketStream.
class WinListener final : public TcpListener {
 public:
  WinListener(SOCKET s, std::string address, std::uint16_t port) : s_(s), address_(std::move(address)), port_(port) {
    net_event_ = ::WSACreateEvent();
    closed_event_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::WSAEventSelect(s_, net_event_, FD_ACCEPT);
  }
  ~WinListener() override {
    Close();
    ::closesocket(s_);
    ::WSACloseEvent(net_event_);
    ::CloseHandle(closed_event_);
  }

  // Accepts without blocking and waits for an incoming connection or a close between tries. Each
  // wait uses the full timeout_ms again, and a close is reported by the check at the top of the
  // loop.
  StatusOr<std::unique_ptr<ByteStream>> Accept(std::uint32_t timeout_ms) override {
    for (;;) {
      if (closed_) return Status::IoError(address_ + ": listener closed");
      sockaddr_storage peer{};
      int len = sizeof peer;
      SOCKET c = ::accept(s_, reinterpret_cast<sockaddr*>(&peer), &len);
      if (c != INVALID_SOCKET) {
        NoDelay(c);
        // The "?" text stays in the peer name if getnameinfo cannot format the address.
        char host[NI_MAXHOST] = "?";
        char serv[NI_MAXSERV] = "?";
        ::getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV);
        return std::unique_ptr<ByteStream>(
            std::make_unique<SocketStream>(c, std::string("tcp peer ") + host + ":" + serv));
      }
      int err = ::WSAGetLastError();
      if (err != WSAEWOULDBLOCK) return Status::IoError(WindowsError(address_, static_cast<DWORD>(err)));
      HANDLE waits[2] = {net_event_, closed_event_};
      DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, timeout_ms);
      if (w == WAIT_TIMEOUT) {
        return Status(StatusCode::kTimedOut, address_ + ": no peer within " + std::to_string(timeout_ms) + " ms");
      }
      if (w != WAIT_OBJECT_0) continue;  // closed: reported at the top
      // Resets the network event so the next wait blocks until a new connection arrives.
      WSANETWORKEVENTS ne;
      ::WSAEnumNetworkEvents(s_, net_event_, &ne);
    }
  }

  std::uint16_t port() const override { return port_; }

  void Close() override {
    if (closed_.exchange(true)) return;
    ::SetEvent(closed_event_);
  }

 private:
  SOCKET s_;
  WSAEVENT net_event_;
  HANDLE closed_event_;
  std::string address_;
  std::uint16_t port_;
  std::atomic<bool> closed_{false};
};

// Frees the getaddrinfo list when it goes out of scope, so every return path in ConnectTcp and
// ListenTcp releases it.
struct AddrList {
  addrinfo* list = nullptr;
  ~AddrList() {
    if (list) ::freeaddrinfo(list);
  }
};

// AF_UNSPEC returns IPv4 and IPv6 addresses alike. With passive set and an empty host, getaddrinfo
// gives wildcard addresses for binding; without passive, an empty host gives loopback addresses.
Status Resolve(const std::string& host, std::uint16_t port, bool passive, AddrList* out) {
  ZUV_RETURN_IF_ERROR(StartWinsock());
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (passive) hints.ai_flags = AI_PASSIVE;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out->list);
  if (rc != 0) {
    return Status::IoError(WindowsError(Address(host, port), static_cast<DWORD>(rc)));
  }
  return Status::Ok();
}

}  // namespace

// Tries each resolved address in order, and the time-out applies to each one separately. Only the
// last failure is reported, as an IoError.
StatusOr<std::unique_ptr<ByteStream>> ConnectTcp(const std::string& host, std::uint16_t port,
                                                 std::uint32_t timeout_ms) {
  AddrList addrs;
  ZUV_RETURN_IF_ERROR(Resolve(host, port, false, &addrs));
  std::string last = Address(host, port) + ": no address";
  for (addrinfo* a = addrs.list; a; a = a->ai_next) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      last = WindowsError(Address(host, port), static_cast<DWORD>(::WSAGetLastError()));
      continue;
    }
    u_long nonblocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonblocking);
    int rc = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
    if (rc != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set wr, ex;
      FD_ZERO(&wr);
      FD_ZERO(&ex);
      FD_SET(s, &wr);
      FD_SET(s, &ex);
      // Example: 2500 ms becomes 2 s and 500000 µs.
      timeval tv{static_cast<long>(timeout_ms / 1000), static_cast<long>((timeout_ms % 1000) * 1000)};
      // On Windows the first select argument is ignored, and a failed connect shows up in the
      // exception set.
      rc = ::select(0, nullptr, &wr, &ex, &tv);
      if (rc == 0) {
        last = Address(host, port) + ": no answer within " + std::to_string(timeout_ms) + " ms";
        ::closesocket(s);
        continue;
      }
      int err = 0;
      int len = sizeof err;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      // A socket in the exception set is a failure even when SO_ERROR reads 0; refusal is assumed
      // then.
      if (FD_ISSET(s, &ex) && err == 0) err = WSAECONNREFUSED;
      rc = err == 0 ? 0 : -1;
      ::WSASetLastError(err);
    }
    if (rc != 0) {
      last = WindowsError(Address(host, port), static_cast<DWORD>(::WSAGetLastError()));
      ::closesocket(s);
      continue;
    }
    // The socket stays non-blocking; SocketStream's WSAEventSelect relies on that.
    NoDelay(s);
    return std::unique_ptr<ByteStream>(std::make_unique<SocketStream>(s, "tcp:" + Address(host, port)));
  }
  return Status::IoError(last);
}

// Binds the first address that accepts, with a backlog of one pending connection. Port 0 lets the
// system choose; the real port is read back, e.g. 0 becomes 50123 in both the listener's address
// and port().
StatusOr<std::unique_ptr<TcpListener>> ListenTcp(const std::string& host, std::uint16_t port) {
  AddrList addrs;
  ZUV_RETURN_IF_ERROR(Resolve(host, port, true, &addrs));
  std::string last = Address(host, port) + ": no address";
  for (addrinfo* a = addrs.list; a; a = a->ai_next) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      last = WindowsError(Address(host, port), static_cast<DWORD>(::WSAGetLastError()));
      continue;
    }
    if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || ::listen(s, 1) != 0) {
      last = WindowsError(Address(host, port), static_cast<DWORD>(::WSAGetLastError()));
      ::closesocket(s);
      continue;
    }
    sockaddr_storage bound{};
    int len = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
    std::uint16_t actual = port;
    // For families other than IPv4 and IPv6 the requested port is kept.
    if (bound.ss_family == AF_INET) actual = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (bound.ss_family == AF_INET6) actual = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return std::unique_ptr<TcpListener>(std::make_unique<WinListener>(s, Address(host, actual), actual));
  }
  return Status::IoError(last);
}

}  // namespace zuv::platform
