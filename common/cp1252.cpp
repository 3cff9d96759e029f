/*
 * Converts between Windows-1252 and Unicode; bytes 0x80 to 0x9F map through kHigh in both
 * directions, and every other byte equals its code point. ToUtf8 and FromUtf8 are the lenient
 * pair, and FromUtf8 writes "?" for whatever it cannot read or map. ByteOrderMark and
 * FromUnicodeExact handle whole files: the mark chooses the form, NextUtf8 or NextUtf16 reads each
 * character, and ExactByte maps it. The first failure stops the conversion with an Italian message
 * naming the line.
 */
#include "common/cp1252.h"

#include <cstdint>
#include <cstdio>

namespace zuv::cp1252 {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The code page's byte for cp, or nothing when the page lacks it.
std::optional<char> ExactByte(char32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF are their own bytes; the rest are looked up in
  // kHigh, so U+0081 comes back as 0x81, while U+0085 finds no byte because 0x85 holds U+2026.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

char FromCodePoint(char32_t cp) { return ExactByte(cp).value_or('?'); }

std::string Hex4(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Reads one character at bytes[*at] and moves *at past it. False for malformed input.
bool NextUtf8(std::string_view bytes, std::size_t* at, char32_t* cp) {
  const auto c = static_cast<unsigned char>(bytes[*at]);
  // The lead byte's top bits give the number of continuation bytes; a stray continuation byte, or
  // 0xF8 and above, gives -1.
  const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || bytes.size() - *at <= static_cast<std::size_t>(extra)) return false;
  char32_t value = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto cc = static_cast<unsigned char>(bytes[*at + static_cast<std::size_t>(k)]);
    if ((cc & 0xC0) != 0x80) return false;
    value = (value << 6) | (cc & 0x3F);
  }
  // Overlong forms and surrogates are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // For example, C0 AF decodes to 0x2F, below the two-byte least of 0x80, and is refused.
  if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *at += static_cast<std::size_t>(extra) + 1;
  *cp = value;
  return true;
}

// Reads one character of UTF-16 at bytes[*at] and moves *at past it. False for an unpaired
// surrogate or a code unit cut short.
bool NextUtf16(std::string_view bytes, bool big_endian, std::size_t* at, char32_t* cp) {
  auto unit = [&](std::size_t i, char32_t* u) {
    if (bytes.size() - i < 2) return false;
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    *u = big_endian ? (a << 8) | b : (b << 8) | a;
    return true;
  };
  char32_t first = 0;
  if (!unit(*at, &first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return false;
  if (first >= 0xD800 && first <= 0xDBFF) {
    char32_t second = 0;
    // A high surrogate needs a low one next; the pair D83D DE00 then gives 0x10000 + (0x3D << 10)
    // + 0x200 = U+1F600.
    if (!unit(*at + 2, &second) || second < 0xDC00 || second > 0xDFFF) return false;
    *cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    *at += 4;
    return true;
  }
  *cp = first;
  *at += 2;
  return true;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only code points up to U+2122 reach AppendUtf8 here, so its one- to three-byte forms suffice;
  // 0x80 becomes U+20AC, written E2 82 AC.
  for (unsigned char c : text) AppendUtf8(out, c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c);
  return out;
}

std::string FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A bad lead byte, or a sequence that runs past the end, costs one "?" and moves on by one
    // byte, so a C3 byte at the end of "a" gives "a?".
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
      out.push_back('?');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    // Code points the page lacks, including every four-byte sequence, become "?" through
    // FromCodePoint.
    out.push_back(FromCodePoint(cp));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::optional<UnicodeForm> ByteOrderMark(std::string_view bytes, std::size_t* mark_size) {
  struct Mark {
    std::string_view bytes;
    UnicodeForm form;
  };
  static constexpr Mark kMarks[] = {
      {"\xEF\xBB\xBF", UnicodeForm::kUtf8},
      {"\xFF\xFE", UnicodeForm::kUtf16Le},
      {"\xFE\xFF", UnicodeForm::kUtf16Be},
  };
  for (const Mark& mark : kMarks) {
    // A shorter input gives a shorter prefix, which cannot equal the mark, so a cut-off mark such
    // as EF BB is read as text.
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
      *mark_size = mark.bytes.size();
      return mark.form;
    }
  }
  *mark_size = 0;
  return std::nullopt;
}

bool FromUnicodeExact(std::string_view bytes, UnicodeForm form, std::string* out, std::string* problem,
                      std::size_t first_line) {
  out->clear();
  out->reserve(form == UnicodeForm::kUtf8 ? bytes.size() : bytes.size() / 2);
  std::size_t line = first_line;
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t cp = 0;
    const bool read = form == UnicodeForm::kUtf8 ? NextUtf8(bytes, &at, &cp)
                                                 : NextUtf16(bytes, form == UnicodeForm::kUtf16Be, &at, &cp);
    // *at only advances on success, so for UTF-16, fewer than two bytes left at the failing
    // position means an odd byte count; any other UTF-16 failure is reported as an unpaired
    // surrogate.
    if (!read) {
      *problem = "riga " + std::to_string(line) + ": " +
                 (form == UnicodeForm::kUtf8 ? "sequenza UTF-8 non valida"
                  : bytes.size() - at < 2  ? "UTF-16 con un numero dispari di byte"
                                           : "surrogato UTF-16 isolato");
      return false;
    }
    const std::optional<char> byte = ExactByte(cp);
    if (!byte) {
      *problem = "riga " + std::to_string(line) + ": carattere " + Hex4(cp) + " non presente in Windows-1252";
      return false;
    }
    if (cp == '\n') ++line;
    out->push_back(*byte);
  }
  return true;
}

}  // namespace zuv::cp1252
