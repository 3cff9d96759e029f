#pragma once
// Small text steps shared by the SL conversions. "Blank" means the space character only, as in
// the files' own trimming rules; tabs and other characters are data.
//
// The searches look at 16 bytes at a time where the processor has SSE2 (every x86-64), else
// at 8: separators are a few bytes apart, too close for a library search call to pay off.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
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
// `from` and every `also` made `to` (room at out: s.size() bytes; s and out do not overlap).
// One pass over a line finds its separators and gives the form its fields are copied in.
template <class Visit>
inline void ForEachByteCopyReplacing(std::string_view s, char c, char from, char also, char to, char* out,
                                     Visit&& visit) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    const __m128i replaced = _mm_set1_epi8(from), replaced_also = _mm_set1_epi8(also), with = _mm_set1_epi8(to);
    // The 16 bytes at `at`, of which the first `skip` were done already.
    auto group_at = [&](std::size_t at, unsigned skip) {
      const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(group, replaced), _mm_cmpeq_epi8(group, replaced_also));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_or_si128(_mm_andnot_si128(hit, group), _mm_and_si128(hit, with)));
      unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, pattern))) >> skip;
      for (; hits; hits &= hits - 1) visit(at + skip + static_cast<std::size_t>(std::countr_zero(hits)));
    };
    for (; i + 16 <= n; i += 16) group_at(i, 0);
    if (i < n) group_at(n - 16, static_cast<unsigned>(16 - (n - i)));
    return;
  }
#endif
  for (; i < n; ++i) {
    out[i] = p[i] == from || p[i] == also ? to : p[i];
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

// Bit i set where p[i] == c, for i < n < 64. Reads the groups of 16 bytes that hold p[0, n):
// for lines lent with platform::TextReader::kLentSlack bytes after them.
inline std::uint64_t MatchBits64(const char* p, std::size_t n, char c) {
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(c);
  std::uint64_t bits = detail::Match16(p, pattern);
  if (n > 16) bits |= std::uint64_t{detail::Match16(p + 16, pattern)} << 16;
  if (n > 32) bits |= std::uint64_t{detail::Match16(p + 32, pattern)} << 32;
  if (n > 48) bits |= std::uint64_t{detail::Match16(p + 48, pattern)} << 48;
  return bits & ((std::uint64_t{1} << n) - 1);
#else
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{p[i] == c} << i;
  return bits;
#endif
}

// Where a line shorter than 64 bytes holds each of four byte values, one bit per byte (bit i
// for p[i]). Reads the groups of 16 bytes that hold p[0, n), as MatchBits64.
struct LineBits64 {
  std::uint64_t a, b, c, d;
};

template <char kA, char kB, char kC, char kD>
[[gnu::always_inline]] inline LineBits64 MatchBits64x4(const char* p, std::size_t n) {
  LineBits64 bits{0, 0, 0, 0};
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(kA), b = _mm_set1_epi8(kB), c = _mm_set1_epi8(kC), d = _mm_set1_epi8(kD);
  auto group = [&](std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    bits.a |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, a)))} << at;
    bits.b |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, b)))} << at;
    bits.c |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)))} << at;
    bits.d |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, d)))} << at;
  };
  group(0);
  if (n > 16) group(16);
  if (n > 32) group(32);
  if (n > 48) group(48);
  const std::uint64_t line = (std::uint64_t{1} << n) - 1;
  bits.a &= line;
  bits.b &= line;
  bits.c &= line;
  bits.d &= line;
#else
  for (std::size_t i = 0; i < n; ++i) {
    bits.a |= std::uint64_t{p[i] == kA} << i;
    bits.b |= std::uint64_t{p[i] == kB} << i;
    bits.c |= std::uint64_t{p[i] == kC} << i;
    bits.d |= std::uint64_t{p[i] == kD} << i;
  }
#endif
  return bits;
}

// A copy of a line, with 16 bytes readable past its end (for CopyInGroups and DigitBits16),
// and where it holds each of three byte values, one bit per byte: made in one pass, so that
// the separators of a record are found without looking at its bytes again.
template <char kA, char kB, char kC>
class LineMarks {
 public:
  LineMarks() { Grow(256); }

  // Copies and marks line. Returns whether line holds kC anywhere.
  bool Take(std::string_view line) {
    const char* const p = line.data();
    const std::size_t n = line.size();
    n_ = n;
    if (n > capacity_) Grow(n);
    // Locals: the stores of the copy may alias anything, members included.
    char* const out = copy_.get();
    std::uint16_t* const a_marks = marks_.get();
    std::uint16_t* const b_marks = a_marks + stride_;
    std::uint16_t* const c_marks = b_marks + stride_;
    unsigned any_c = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
      const __m128i a = _mm_set1_epi8(kA), b = _mm_set1_epi8(kB), c = _mm_set1_epi8(kC);
      // The 16 bytes at `at`, of which the first `skip` were done already.
      auto group_at = [&](std::size_t at, unsigned skip) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), group);
        const std::size_t g = (at + skip) / 16;
        a_marks[g] = static_cast<std::uint16_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, a))) >> skip);
        b_marks[g] = static_cast<std::uint16_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, b))) >> skip);
        const unsigned c_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, c))) >> skip;
        c_marks[g] = static_cast<std::uint16_t>(c_bits);
        any_c |= c_bits;
      };
      for (; i + 16 <= n; i += 16) group_at(i, 0);
      if (i < n) group_at(n - 16, static_cast<unsigned>(16 - (n - i)));
      return any_c != 0;
    }
#endif
    for (; i < n; i += 16) {
      unsigned a_bits = 0, b_bits = 0, c_bits = 0;
      for (std::size_t k = i; k < n && k < i + 16; ++k) {
        out[k] = p[k];
        a_bits |= static_cast<unsigned>(p[k] == kA) << (k - i);
        b_bits |= static_cast<unsigned>(p[k] == kB) << (k - i);
        c_bits |= static_cast<unsigned>(p[k] == kC) << (k - i);
      }
      a_marks[i / 16] = static_cast<std::uint16_t>(a_bits);
      b_marks[i / 16] = static_cast<std::uint16_t>(b_bits);
      c_marks[i / 16] = static_cast<std::uint16_t>(c_bits);
      any_c |= c_bits;
    }
    return any_c != 0;
  }

  const char* data() const { return copy_.get(); }
  std::size_t size() const { return n_; }

  // The largest range Bits answers for.
  static constexpr std::size_t kShort = 48;

  // Marks of value k (0, 1, 2 for kA, kB, kC) in bytes [from, to) of the line, bit 0 for byte
  // from. REQUIRES: to - from <= kShort.
  std::uint64_t Bits(int k, std::size_t from, std::size_t to) const {
    return Window(k, from) & ((std::uint64_t{1} << (to - from)) - 1);
  }

  // Whether bytes [from, to) of the line hold value k.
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
    return view.data() >= copy_.get() && view.data() + view.size() <= copy_.get() + n_;
  }
  std::size_t OffsetOf(std::string_view view) const { return static_cast<std::size_t>(view.data() - copy_.get()); }

 private:
  // Marks of value k from `from` on: at least 49 bits, bit 0 for byte `from`. Marks past the
  // end of the line may be stale.
  std::uint64_t Window(int k, std::size_t from) const {
    std::uint64_t window;
    std::memcpy(&window, marks_.get() + static_cast<std::size_t>(k) * stride_ + from / 16, 8);
    return window >> (from & 15);
  }

  void Grow(std::size_t n) {
    capacity_ = 2 * n;
    copy_.reset(new char[capacity_ + 16]());
    stride_ = capacity_ / 16 + 4;  // the line's groups, and 3 more that a window may read
    marks_.reset(new std::uint16_t[3 * stride_]());
  }

  std::size_t n_ = 0;
  std::size_t capacity_ = 0;
  std::size_t stride_ = 0;
  std::unique_ptr<char[]> copy_;
  std::unique_ptr<std::uint16_t[]> marks_;  // kA, kB, kC: stride_ groups of 16 bits each
};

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

// Copies s to o in whole groups of 16 bytes, without a test of the size for short values:
// reads up to 15 bytes past the end of s and writes up to 15 past the end of the copy, where
// both must have room. Returns the end of the copy.
inline char* CopyInGroups(std::string_view s, char* o) {
  std::memcpy(o, s.data(), 16);
  for (std::size_t i = 16; i < s.size(); i += 16) std::memcpy(o + i, s.data() + i, 16);
  return o + s.size();
}

// CopyInGroups with every `from` made `to` on the way.
inline char* CopyInGroupsReplacing(std::string_view s, char from, char to, char* o) {
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(from);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(from ^ to));
  std::size_t i = 0;
  do {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                     _mm_xor_si128(group, _mm_and_si128(_mm_cmpeq_epi8(group, pattern), flip)));
    i += 16;
  } while (i < s.size());
  return o + s.size();
#else
  return CopyReplacing(s, from, to, o);
#endif
}

// CopyInGroups with every `from` and every `also` made `to` on the way.
inline char* CopyInGroupsReplacing(std::string_view s, char from, char also, char to, char* o) {
#if defined(__SSE2__)
  const __m128i replaced = _mm_set1_epi8(from), replaced_also = _mm_set1_epi8(also), with = _mm_set1_epi8(to);
  std::size_t i = 0;
  do {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(group, replaced), _mm_cmpeq_epi8(group, replaced_also));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_andnot_si128(hit, group), _mm_and_si128(hit, with)));
    i += 16;
  } while (i < s.size());
  return o + s.size();
#else
  for (std::size_t i = 0; i < s.size(); ++i) o[i] = s[i] == from || s[i] == also ? to : s[i];
  return o + s.size();
#endif
}

// Names a value in a message without copying a huge field into it.
inline std::string Shown(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return std::string(value);
  return std::string(value.substr(0, kMax)) + "...";
}

}  // namespace zuv::driver::sl
