#pragma once
// TCP connections for the register link: a client to HOST:PORT, and a listener that accepts one
// peer at a time (the emulator's --listen). Nagle's delay is switched off: the link sends small
// frames and waits for the answer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace zuv::platform {

// Connects within timeout_ms. On failure returns null and *error names HOST:PORT and the cause.
std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeout_ms,
                                       std::string* error);

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // Waits up to timeout_ms for a peer. Null with *error empty on timeout; null with *error set
  // when the listener failed or was closed.
  virtual std::unique_ptr<ByteStream> Accept(std::uint32_t timeout_ms, std::string* error) = 0;
  // The port actually bound (useful when 0 was asked for).
  virtual std::uint16_t port() const = 0;
  // Stops listening; an Accept in progress on another thread returns. Idempotent.
  virtual void Close() = 0;
};

// Listens on host:port (port 0 picks a free one). On failure returns null and *error names the
// address and the cause.
std::unique_ptr<TcpListener> ListenTcp(const std::string& host, std::uint16_t port, std::string* error);

}  // namespace zuv::platform
