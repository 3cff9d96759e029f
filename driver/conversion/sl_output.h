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


// Copies s to o; returns the end of the copy. Record fields are mostly a few bytes long, and
// fixed-size copies of overlapping halves beat a library call there.
inline char* Copy(std::string_view s, char* o) {
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n >= 8 && n <= 16) {
    std::memcpy(o, p, 8);
    std::memcpy(o + n - 8, p + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(o, p, 4);
    std::memcpy(o + n - 4, p + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) o[i] = p[i];
  } else {
    std::memcpy(o, p, n);
  }
  return o + n;
}

// Copies s to o with every `from` made `to`; returns the end of the copy. Longer values go
// eight bytes at a time.
inline char* CopyReplacing(std::string_view s, char from, char to, char* o) {
  const std::size_t n = s.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) o[i] = s[i] == from ? to : s[i];
    return o + n;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(from);
  const std::uint64_t flip = kOnes * static_cast<unsigned char>(from ^ to);
  auto word_at = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    std::uint64_t x = word ^ pattern;
    std::uint64_t zero_bytes = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 exactly where x has 0
    word ^= ((zero_bytes >> 7) * 0xFF) & flip;
    std::memcpy(o + at, &word, 8);
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) word_at(i);
  if (i < n) word_at(n - 8);  // the last bytes, overlapping: the source is read again, not o
  return o + n;
}

class BlockOutput {
 public:
  explicit BlockOutput(platform::TextWriter& writer)
      : writer_(writer), capacity_(kBlock + 4096), block_(new char[capacity_]) {}

  // Room for a line of at most `need` bytes plus its CR LF; returns where to write it.
  // The room stays valid until the next call of Room, EndLine, Flush or Finish.
  char* Room(std::size_t need) {
    need += 2;
    if (size_ + need > capacity_) {
      Flush();
      if (need > capacity_) {  // one very long line
        capacity_ = need;
        block_.reset(new char[capacity_]);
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
