#pragma once
// Timing of the register link: how long to wait before sending again, how many times, and how
// long one call may take at most. All in milliseconds except the byte time.
#include <cstdint>
#include <cstddef>

namespace zuv::kit {

struct LinkTiming {
  // Wire time of one byte in microseconds (bits per character / baud); 0 where the line is not
  // paced (TCP, in-memory).
  std::uint32_t byte_us = 0;
  // How long the register may take between the end of a request and the first byte of its
  // answer before the request is sent again.
  std::uint32_t answer_ms = 300;
  // Transmissions of one request (and, separately, of one connect) before the call gives up.
  int max_tries = 4;
  // A frame that stops arriving for this long is given up by the decoder.
  std::uint32_t gap_ms = 100;
  // After the register said WORKING: ask again this often (the answer may have been lost) ...
  std::uint32_t working_poll_ms = 2000;
  // ... and wait at most this much longer than an ordinary call.
  std::uint32_t working_ms = 60000;

  // Wire time of n bytes, rounded up to whole milliseconds.
  std::uint32_t WireMs(std::size_t n) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * byte_us + 999) / 1000);
  }
  // The longest an ordinary call (connect, request, answer, with every retry) may take.
  std::uint32_t CallBoundMs() const;
  // The longest any call may take, WORKING included.
  std::uint32_t HardBoundMs() const { return CallBoundMs() + working_ms; }

  // Timing for a serial line at baud with bits_per_char bits per character (start, data,
  // parity, stop).
  static LinkTiming ForLine(int baud, int bits_per_char = 10);
};

}  // namespace zuv::kit
