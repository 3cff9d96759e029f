#pragma once
// Output of the conversions: record lines are built in place in a large block, which goes to
// the file whenever it is full, so a million short lines cost a few hundred writes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "driver/conversion/sl_text.h"
#include "platform/files.h"

namespace zuv::driver::sl {

// Copies s to o with every `from` made `to`; returns the end of the copy. s and o do not
// overlap. Groups of 16, 8 or 4 bytes are changed at once; the last group of a value overlaps
// the one before it, reading the source again.
inline char* CopyReplacing(std::string_view s, char from, char to, char* o) {
  const char* const p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(from);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(from ^ to));
    auto group_at = [&](std::size_t at) {
      __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      group = _mm_xor_si128(group, _mm_and_si128(_mm_cmpeq_epi8(group, pattern), flip));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + at), group);
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) group_at(i);
    if (i < n) group_at(n - 16);
    return o + n;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  if (n >= 8) {
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(from);
    const std::uint64_t flip = kOnes * static_cast<unsigned char>(from ^ to);
    auto word_at = [&](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      word ^= ((detail::ZeroBytes(word ^ pattern) >> 7) * 0xFF) & flip;
      std::memcpy(o + at, &word, 8);
    };
    for (std::size_t i = 0; i + 8 <= n; i += 8) word_at(i);
    if (n % 8) word_at(n - 8);
    return o + n;
  }
  if (n >= 4) {
    const std::uint32_t pattern = 0x01010101U * static_cast<unsigned char>(from);
    const std::uint32_t flip = 0x01010101U * static_cast<unsigned char>(from ^ to);
    auto word_at = [&](std::size_t at) {
      std::uint32_t word;
      std::memcpy(&word, p + at, 4);
      const std::uint32_t x = word ^ pattern;
      const std::uint32_t zeros = ~(((x & 0x7F7F7F7FU) + 0x7F7F7F7FU) | x | 0x7F7F7F7FU);
      word ^= ((zeros >> 7) * 0xFF) & flip;
      std::memcpy(o + at, &word, 4);
    };
    word_at(0);
    word_at(n - 4);
    return o + n;
  }
  for (std::size_t i = 0; i < n; ++i) o[i] = p[i] == from ? to : p[i];
  return o + n;
}

class BlockOutput {
 public:
  // Bytes that may be written past the room a line asked for (moves of 16 bytes that run past
  // the end of a value); what follows overwrites them.
  static constexpr std::size_t kOverrun = 64;

  explicit BlockOutput(platform::TextWriter& writer)
      : writer_(writer), capacity_(kBlock + 4096), block_(new char[capacity_ + kOverrun]) {}

  // Room for a line of at most `need` bytes plus its CR LF, and kOverrun bytes more; returns
  // where to write it. The room stays valid until the next call of Room, EndLine, Flush or
  // Finish. The block goes to the file when the line does not fit behind it.
  char* Room(std::size_t need) {
    need += 2;
    if (size_ + need > capacity_) {
      Flush();
      if (need > capacity_) {  // one very long line
        capacity_ = need;
        block_.reset(new char[capacity_ + kOverrun]);
      }
    }
    return block_.get() + size_;
  }

  // The line written into the room ends before `end`: adds CR LF. False once a write failed.
  bool EndLine(char* end) {
    *end++ = '\r';
    *end++ = '\n';
    size_ = static_cast<std::size_t>(end - block_.get());
    return size_ < kBlock ? ok_ : Flush();
  }

  bool WriteLine(std::string_view text) {
    char* o = Room(text.size());
    return EndLine(Copy(text, o));
  }

  bool Flush() {
    if (size_ > 0 && ok_) ok_ = writer_.Write(std::string_view(block_.get(), size_));
    size_ = 0;
    return ok_;
  }

  // Flushes and closes the file; on failure stores the writer's message in *error.
  bool Finish(std::string* error) {
    bool ok = Flush();
    ok = writer_.Close() && ok;
    if (!ok) *error = writer_.error().empty() ? "write failed" : writer_.error();
    return ok;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  platform::TextWriter& writer_;
  std::size_t capacity_;
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace zuv::driver::sl
