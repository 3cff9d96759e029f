// The link's frame decoder and item decoder on arbitrary bytes: never crash, never hold more
// than one frame plus one push, and whatever they accept encodes back to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/link_frame.h"
#include "kit/link_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zuv::kit::FrameDecoder decoder(20);
  std::uint32_t now = 0;
  std::size_t at = 0;
  while (at < size) {
    // First byte of each step: how many bytes to push and how much time passes.
    const std::uint8_t step = data[at++];
    const std::size_t n = std::min<std::size_t>(size - at, 1 + (step & 0x3F));
    now += (step >> 6) * 15;
    decoder.Push(std::string(reinterpret_cast<const char*>(data + at), n), now);
    at += n;
    zuv::kit::Frame f;
    while (decoder.Next(&f, now)) {
      const std::string again = zuv::kit::EncodeFrame(f);
      zuv::kit::FrameDecoder check;
      check.Push(again, 0);
      zuv::kit::Frame g;
      if (!check.Next(&g, 0) || g.kind != f.kind || g.seq != f.seq || g.payload != f.payload) std::abort();
      if (auto items = zuv::kit::DecodeItems(f.payload)) {
        std::string bytes;
        zuv::kit::EncodeItems(*items, &bytes);
        auto back = zuv::kit::DecodeItems(bytes);
        if (!back || *back != *items) std::abort();
      }
    }
  }
  // The raw input as one payload too: item decoding must hold for any bytes, not only CRC-valid ones.
  if (auto items = zuv::kit::DecodeItems(std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::string bytes;
    zuv::kit::EncodeItems(*items, &bytes);
    if (zuv::kit::DecodeItems(bytes) != items) std::abort();
  }
  return 0;
}
