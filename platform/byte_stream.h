#pragma once
// A two-way stream of bytes to a peer: a serial line, a pseudo-terminal, a TCP connection or an
// in-memory pipe. The register link runs on top of it and owns all framing; a stream only moves
// bytes and tells "nothing yet" apart from "gone".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::platform {

enum class IoStatus {
  kOk,       // bytes moved
  kTimeout,  // nothing arrived within the time allowed
  kClosed,   // the peer went away, the line failed, or Close() was called: the stream is dead
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Sends all of data. kOk when every byte was handed to the line; kClosed when the stream
  // is dead (error() says why). Never returns kTimeout.
  virtual IoStatus Write(std::string_view data) = 0;

  // Waits up to timeout_ms for at least one byte and appends what has arrived, at most max
  // bytes, to *out. kOk with at least one byte, kTimeout with none, kClosed when the stream is
  // dead and nothing is left to read. A timeout of 0 only collects what is already there.
  virtual IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) = 0;

  // How long the bytes of the last Read that returned kOk had been waiting at this end when
  // they were read, where the system says (a TCP socket on Linux stamps what it receives);
  // zero where it does not, and they count as arriving then. A paced emulator reckons a
  // request's wire time from its arrival, not from when its thread got round to reading it.
  virtual std::chrono::nanoseconds last_read_age() const { return std::chrono::nanoseconds(0); }

  // Ends the stream: a Read in progress on another thread returns promptly, and later calls
  // report kClosed. Idempotent; may be called from any thread.
  virtual void Close() = 0;

  // What killed the stream, naming the port or address; empty while it works.
  virtual std::string error() const = 0;

  // The port or address this stream is connected to, for messages.
  virtual std::string name() const = 0;
};

}  // namespace zuv::platform
