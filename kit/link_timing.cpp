#include "kit/link_timing.h"

#include "kit/link_frame.h"

namespace zuv::kit {

std::uint32_t LinkTiming::CallBoundMs() const {
  // Two phases (connect, request), each up to max_tries sends of the longest frame followed by
  // the answer allowance, then the longest answer on the wire.
  const std::uint32_t longest = WireMs(kMaxPayload + kFrameOverhead);
  const std::uint32_t per_try = longest + answer_ms + gap_ms;
  return 2u * static_cast<std::uint32_t>(max_tries) * per_try + longest + gap_ms;
}

LinkTiming LinkTiming::ForLine(int baud, int bits_per_char) {
  LinkTiming t;
  t.byte_us = static_cast<std::uint32_t>((1000000ull * static_cast<unsigned>(bits_per_char) + baud - 1) /
                                         static_cast<unsigned>(baud));
  // A frame is given up after the line stayed quiet for 8 character times, never less than
  // 100 ms (scheduling of the peer's pacing).
  std::uint32_t eight_chars = t.WireMs(8);
  t.gap_ms = eight_chars > 100 ? eight_chars : 100;
  return t;
}

}  // namespace zuv::kit
