#pragma once
// Small text steps shared by the SL conversions. "Blank" means the space character only, as in
// the files' own trimming rules; tabs and other characters are data.
//
// The searches look at 16 bytes at a time where the processor has SSE2 (every x86-64), else
// at 8: separators are a few bytes apart, too close for a library search call to pay off.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace detail {

#if defined(__SSE2__)
// Bit i set where p[i] == c, for the 16 bytes at p.
inline unsigned Match16(const char* p, __m128i pattern) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pattern)));
}
#endif

// 0x80 in each byte of the result where word has a zero byte, exactly (no false flags).
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

}  // namespace detail

// Position of the first c in s at or after from, or s.size().
inline std::size_t FindByte(std::string_view s, std::size_t from, char c) {
  static_assert(std::endian::native == std::endian::little);
  const char* const p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    for (; from + 16 <= n; from += 16) {
      if (unsigned hits = detail::Match16(p + from, pattern))
        return from + static_cast<std::size_t>(std::countr_zero(hits));
    }
    if (from >= n) return n;
    // The last bytes, as the top of the last 16.
    unsigned hits = detail::Match16(p + n - 16, pattern) >> (16 - (n - from));
    return hits ? from + static_cast<std::size_t>(std::countr_zero(hits)) : n;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (; from + 8 <= n; from += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + from, 8);
    if (std::uint64_t zeros = detail::ZeroBytes(word ^ pattern))
      return from + static_cast<std::size_t>(std::countr_zero(zeros) / 8);
  }
  while (from < n && p[from] != c) ++from;
  return from;
}

inline bool Has(std::string_view s, char c) { return FindByte(s, 0, c) < s.size(); }

// Calls visit(i) for every i where s[i] == c, in order, until visit returns false. Returns
// false when visit did.
template <class Visit>
inline bool ForEachByte(std::string_view s, char c, Visit&& visit) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    auto visit_all = [&](unsigned hits, std::size_t base) {
      for (; hits; hits &= hits - 1)
        if (!visit(base + static_cast<std::size_t>(std::countr_zero(hits)))) return false;
      return true;
    };
    for (; i + 16 <= n; i += 16)
      if (!visit_all(detail::Match16(p + i, pattern), i)) return false;
    return i >= n || visit_all(detail::Match16(p + n - 16, pattern) >> (16 - (n - i)), i);
  }
#endif
  for (; i < n; ++i)
    if (p[i] == c && !visit(i)) return false;
  return true;
}

// As ForEachByte, visiting every c to the end of s, and on the way writes s to out with every
// `from` made `to` (room at out: s.size() bytes; s and out do not overlap). One pass over a
// line finds its separators and gives the form its fields are copied in.
template <class Visit>
inline void ForEachByteCopyReplacing(std::string_view s, char c, char from, char to, char* out, Visit&& visit) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    const __m128i replaced = _mm_set1_epi8(from);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(from ^ to));
    // The 16 bytes at `at`, of which the first `skip` were done already.
    auto group_at = [&](std::size_t at, unsigned skip) {
      const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_xor_si128(group, _mm_and_si128(_mm_cmpeq_epi8(group, replaced), flip)));
      unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, pattern))) >> skip;
      for (; hits; hits &= hits - 1) visit(at + skip + static_cast<std::size_t>(std::countr_zero(hits)));
    };
    for (; i + 16 <= n; i += 16) group_at(i, 0);
    if (i < n) group_at(n - 16, static_cast<unsigned>(16 - (n - i)));
    return;
  }
#endif
  for (; i < n; ++i) {
    out[i] = p[i] == from ? to : p[i];
    if (p[i] == c) visit(i);
  }
}

// Bit i set where text[i] is a decimal digit. text is at most 16 bytes long and lies within
// line; when line is 16 bytes or longer, 16 bytes of it around text are looked at together.
inline unsigned DigitBits(std::string_view line, std::string_view text) {
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const char* const last = line.data() + line.size() - 16;
    const char* const at = text.data() < last ? text.data() : last;
    const __m128i group = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8('0'));
    // A digit is a byte whose distance from '0' is at most 9, unsigned.
    const unsigned digits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(group, _mm_set1_epi8(9)), group)));
    return (digits >> (text.data() - at)) & ((1u << text.size()) - 1);
  }
#else
  (void)line;
#endif
  unsigned digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') digits |= 1u << i;
  return digits;
}

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

// Bit i set where p[i] is a decimal digit, for i < n <= 16. Reads the 16 bytes at p.
inline unsigned DigitBits16(const char* p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i group = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  const unsigned digits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(group, _mm_set1_epi8(9)), group)));
  return digits & ((1u << n) - 1);
#else
  unsigned digits = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] >= '0' && p[i] <= '9') digits |= 1u << i;
  return digits;
#endif
}

// A copy of a line, with 16 bytes readable past its end (for CopyInGroups and DigitBits16),
// and where it holds each of three byte values, one bit per byte: made in one pass, so that
// the separators of a record are found without looking at its bytes again.
class LineMarks {
 public:
  explicit LineMarks(char a, char b, char c) : values_{a, b, c} {}

  // Copies and marks line. Returns whether line holds the third value anywhere.
  bool Take(std::string_view line) {
    const char* const p = line.data();
    n_ = line.size();
    const std::size_t groups = n_ / 16 + 1;
    if (copy_.size() < n_ + 16) copy_.resize(2 * n_ + 16);
    for (auto& marks : marks_)
      if (marks.size() < groups + 4) marks.resize(2 * groups + 4);
    char* const out = copy_.data();
    unsigned any_third = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n_ >= 16) {
      const __m128i a = _mm_set1_epi8(values_[0]), b = _mm_set1_epi8(values_[1]), c = _mm_set1_epi8(values_[2]);
      // The 16 bytes at `at`, of which the first `skip` were done already.
      auto group_at = [&](std::size_t at, unsigned skip) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), group);
        const std::size_t g = (at + skip) / 16;
        marks_[0][g] = static_cast<std::uint16_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, a))) >> skip);
        marks_[1][g] = static_cast<std::uint16_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, b))) >> skip);
        const unsigned third = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, c))) >> skip;
        marks_[2][g] = static_cast<std::uint16_t>(third);
        any_third |= third;
      };
      for (; i + 16 <= n_; i += 16) group_at(i, 0);
      if (i < n_) group_at(n_ - 16, static_cast<unsigned>(16 - (n_ - i)));
      return any_third != 0;
    }
#endif
    for (; i < n_; i += 16) {
      std::uint16_t found[3] = {};
      for (std::size_t k = i; k < n_ && k < i + 16; ++k) {
        out[k] = p[k];
        for (int v = 0; v < 3; ++v)
          if (p[k] == values_[v]) found[v] = static_cast<std::uint16_t>(found[v] | 1u << (k - i));
      }
      for (int v = 0; v < 3; ++v) marks_[v][i / 16] = found[v];
      any_third |= found[2];
    }
    return any_third != 0;
  }

  const char* data() const { return copy_.data(); }
  std::size_t size() const { return n_; }

  // Whether bytes [from, to) of the line hold value k (0, 1 or 2).
  bool Any(int k, std::size_t from, std::size_t to) const {
    while (from < to) {
      const std::size_t span = 64 - (from & 15);  // bits of the window that are the line's
      const std::uint64_t window = Window(k, from);
      if (to - from < span) return (window & ((std::uint64_t{1} << (to - from)) - 1)) != 0;
      if (window) return true;
      from += span;
    }
    return false;
  }

  // Position of the first value k at or after from, or size().
  std::size_t Next(int k, std::size_t from) const {
    while (from < n_) {
      if (const std::uint64_t window = Window(k, from)) {
        const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(window));
        return at < n_ ? at : n_;  // marks past the end are stale
      }
      from += 64 - (from & 15);
    }
    return n_;
  }

  // Whether view lies in the copy of the line.
  bool Holds(std::string_view view) const {
    return view.data() >= copy_.data() && view.data() + view.size() <= copy_.data() + n_;
  }
  std::size_t OffsetOf(std::string_view view) const { return static_cast<std::size_t>(view.data() - copy_.data()); }

 private:
  // Marks of value k from `from` on: at least 49 bits, bit 0 for byte `from`.
  std::uint64_t Window(int k, std::size_t from) const {
    std::uint64_t window;
    std::memcpy(&window, marks_[k].data() + from / 16, 8);
    return window >> (from & 15);
  }

  char values_[3];
  std::size_t n_ = 0;
  std::vector<char> copy_;
  std::vector<std::uint16_t> marks_[3];  // 16 bits for each 16 bytes, and 3 more groups to read
};

// Copies s to o in whole groups of 16 bytes, without a test of the size for short values:
// reads up to 15 bytes past the end of s and writes up to 15 past the end of the copy, where
// both must have room. Returns the end of the copy.
inline char* CopyInGroups(std::string_view s, char* o) {
  std::memcpy(o, s.data(), 16);
  for (std::size_t i = 16; i < s.size(); i += 16) std::memcpy(o + i, s.data() + i, 16);
  return o + s.size();
}

// Names a value in a message without copying a huge field into it.
inline std::string Shown(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return std::string(value);
  return std::string(value.substr(0, kMax)) + "...";
}

}  // namespace zuv::driver::sl
