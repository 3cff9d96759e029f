#pragma once
// TCP connections for the register link: a client to HOST:PORT, and a listener that accepts one
// peer at a time (the emulator's --listen). Nagle's delay is switched off: the link sends small
// frames and waits for the answer.
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "platform/byte_stream.h"
#include "platform/error_text.h"

namespace zuv::platform {

// Connects within timeout_ms; never null when OK. A failure (kIoError) names HOST:PORT and the
// cause.
StatusOr<std::unique_ptr<ByteStream>> ConnectTcp(const std::string& host, std::uint16_t port,
                                                 std::uint32_t timeout_ms);

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // Waits up to timeout_ms for a peer; never null when OK. kTimedOut when none came in time;
  // kIoError, naming the address and the cause, when the listener failed or was closed.
  virtual StatusOr<std::unique_ptr<ByteStream>> Accept(std::uint32_t timeout_ms) = 0;
  // The port actually bound (useful when 0 was asked for).
  virtual std::uint16_t port() const = 0;
  // Stops listening; an Accept in progress on another thread returns. Idempotent.
  virtual void Close() = 0;
};

// Listens on host:port (port 0 picks a free one); never null when OK. A failure (kIoError)
// names the address and the cause.
StatusOr<std::unique_ptr<TcpListener>> ListenTcp(const std::string& host, std::uint16_t port);

}  // namespace zuv::platform
