#pragma once
// A ByteStream over a POSIX file descriptor (tty, pseudo-terminal master, socket), shared by the
// serial, pseudo-terminal and TCP implementations of this folder.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/byte_stream.h"

namespace zuv::platform {

// "context: strerror(err)".
std::string PosixError(const std::string& context, int err);

class FdStream final : public ByteStream {
 public:
  // Takes ownership of fd (made non-blocking here) and of keep_fd (-1 for none), a second
  // descriptor held open only to keep the line alive (the slave of a pseudo-terminal).
  FdStream(int fd, std::string name, int keep_fd = -1);
  ~FdStream() override;
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  IoStatus Write(std::string_view data) override;
  IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override;
  void Close() override;
  std::string error() const override;
  std::string name() const override { return name_; }
  std::chrono::nanoseconds last_read_age() const override { return last_read_age_; }

 private:
  IoStatus Fail(const std::string& what);

  int fd_;
  int keep_fd_;
  bool is_socket_ = false;  // written with send(MSG_NOSIGNAL), read with recvmsg (arrival stamps)
  std::chrono::nanoseconds last_read_age_{0};  // used by the reading thread only
  int wake_[2] = {-1, -1};  // Close() writes to wake_[1]; readers poll wake_[0]
  std::string name_;
  std::atomic<bool> closed_{false};
  mutable std::mutex error_mu_;
  std::string error_;
};

}  // namespace zuv::platform
