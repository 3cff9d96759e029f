#pragma once
// The link's variable-length integers: 7 bits a byte, low bits first, the high bit set on every
// byte but the last; signed values zigzag-encoded first (0, -1, 1, -2, ... as 0, 1, 2, 3, ...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::kit {

inline void PutVarint(std::uint64_t v, std::string* out) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}

// Reads one at *pos and moves past it; false when the bytes end first or it exceeds 64 bits.
inline bool GetVarint(std::string_view bytes, std::size_t* pos, std::uint64_t* v) {
  std::uint64_t result = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (*pos >= bytes.size()) return false;
    auto c = static_cast<std::uint8_t>(bytes[(*pos)++]);
    std::uint64_t part = c & 0x7F;
    if (shift == 63 && part > 1) return false;  // more than 64 bits
    result |= part << shift;
    if (!(c & 0x80)) {
      *v = result;
      return true;
    }
  }
  return false;
}

inline std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
inline std::int64_t UnZigZag(std::uint64_t v) { return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1)); }

}  // namespace zuv::kit
