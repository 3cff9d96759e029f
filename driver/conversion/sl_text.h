#pragma once
// Small text steps shared by the SL conversions. "Blank" means the space character only, as in
// the files' own trimming rules; tabs and other characters are data.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zuv::driver::sl {

inline std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

inline std::string_view TrimLeadingBlanks(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// Position of the first c in s at or after from, or s.size(). Looks at eight bytes at a time:
// separators are a few bytes apart, too close for a library search call to pay off.
inline std::size_t FindByte(std::string_view s, std::size_t from, char c) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  while (from + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + from, 8);
    word ^= pattern;  // a zero byte where c is
    // The lowest flagged byte is the first zero byte; higher flags may be false, never lower.
    std::uint64_t zeros = (word - kOnes) & ~word & kHighs;
    if (zeros) return from + static_cast<std::size_t>(std::countr_zero(zeros) / 8);
    from += 8;
  }
  while (from < s.size() && s[from] != c) ++from;
  return from;
}

inline bool Has(std::string_view s, char c) { return FindByte(s, 0, c) < s.size(); }

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends s with every `from` replaced by `to`.
inline void AppendReplacing(std::string_view s, char from, char to, std::string* out) {
  std::size_t start = out->size();
  out->append(s);
  for (std::size_t i = start; i < out->size(); ++i)
    if ((*out)[i] == from) (*out)[i] = to;
}

// Names a value in a message without copying a huge field into it.
inline std::string Shown(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return std::string(value);
  return std::string(value.substr(0, kMax)) + "...";
}

}  // namespace zuv::driver::sl
