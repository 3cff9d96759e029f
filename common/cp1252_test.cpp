/*
 * Tests both conversion paths: the lenient pair in both directions and over every non-zero byte,
 * byte-order-mark detection including cut-off marks, and exact conversion of UTF-8 and UTF-16
 * texts with the Italian message and line of each refusal.
 */
#include <gtest/gtest.h>

#include "common/cp1252.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv::cp1252 {
namespace {

TEST(Cp1252, ConvertsBothWays) {
  struct Case {
    std::string ansi;
    std::string utf8;
  } cases[] = {
      {"Caff\xE8", "Caff\xC3\xA8"},
      {"\x80 10", "\xE2\x82\xAC 10"},  // euro sign
      {"plain", "plain"},
      {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8), c.ansi);
  }
}

TEST(Cp1252, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(FromUtf8("\xE4\xB8\xAD"), "?");       // a CJK character
  EXPECT_EQ(FromUtf8("a\xC3"), "a?");             // cut short
  // 0xFF and 0xFE are never lead bytes, so each costs its own "?".
  EXPECT_EQ(FromUtf8("\xFF\xFE"), "??");          // not UTF-8 at all
  // A four-byte sequence decodes to U+1F600, which the page lacks.
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), "?");   // outside the BMP
}

TEST(Cp1252, EveryByteRoundTrips) {
  // This covers the five bytes the page leaves undefined, which go to the same-valued control
  // characters and back.
  for (int b = 1; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(FromUtf8(ToUtf8(s)), s) << b;
  }
}

// UTF-16 little- and big-endian bytes of a text of 16-bit code units.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out;
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Only the leading bytes matter, so a mark cut short, a lone 0xFF or empty input gives no form.
TEST(Cp1252, ByteOrderMarks) {
  struct Case {
    std::string bytes;
    std::optional<UnicodeForm> form;
    std::size_t size;
  } cases[] = {
      {"\xEF\xBB\xBF[DOWNLOAD]", UnicodeForm::kUtf8, 3},
      {"\xFF\xFE[\0", UnicodeForm::kUtf16Le, 2},
      {"\xFE\xFF\0[", UnicodeForm::kUtf16Be, 2},
      {"[DOWNLOAD]", std::nullopt, 0},
      {"\xEF\xBB", std::nullopt, 0},  // a mark cut short is text
      {"\xFF", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // The preset is a value ByteOrderMark never yields, so the no-mark cases prove that *mark_size
    // is set to 0.
    std::size_t size = 99;
    EXPECT_EQ(ByteOrderMark(c.bytes, &size), c.form) << c.bytes;
    EXPECT_EQ(size, c.size) << c.bytes;
  }
}

// E8 after "Caff" is refused because 0xE8 is a three-byte lead with one byte left; C2 85 is
// refused because byte 0x85 holds U+2026, not U+0085; U+D800 followed by "b" is unpaired.
TEST(Cp1252, UnicodeTextsConvertExactlyOrSayWhereTheyCannot) {
  struct Case {
    const char* name;
    std::string bytes;
    UnicodeForm form;
    std::string ansi;     // when converted
    std::string problem;  // when refused
  } cases[] = {
      {"UTF-8 with accents and euro", "Caff\xC3\xA8 \xE2\x82\xAC\r\n", UnicodeForm::kUtf8, "Caff\xE8 \x80\r\n", ""},
      {"UTF-16 LE", Utf16(u"[DOWNLOAD]\r\nTIPODATI=IVA \u00E8\u20AC", false), UnicodeForm::kUtf16Le,
       "[DOWNLOAD]\r\nTIPODATI=IVA \xE8\x80", ""},
      {"UTF-16 BE", Utf16(u"A\u0160\nB", true), UnicodeForm::kUtf16Be, "A\x8A\nB", ""},
      {"empty", "", UnicodeForm::kUtf16Le, "", ""},
      {"a CJK character on line 2", "a\r\n\xE4\xB8\xAD", UnicodeForm::kUtf8, "",
       "riga 2: carattere U+4E2D non presente in Windows-1252"},
      {"UTF-16 CJK on line 3", Utf16(u"a\nb\n\u4E2D", false), UnicodeForm::kUtf16Le, "",
       "riga 3: carattere U+4E2D non presente in Windows-1252"},
      {"outside the BMP", Utf16(u"\U0001F600", true), UnicodeForm::kUtf16Be, "",
       "riga 1: carattere U+1F600 non presente in Windows-1252"},
      {"Windows-1252 bytes behind a UTF-8 mark", "Caff\xE8", UnicodeForm::kUtf8, "",
       "riga 1: sequenza UTF-8 non valida"},
      {"UTF-8 cut short", "a\xC3", UnicodeForm::kUtf8, "", "riga 1: sequenza UTF-8 non valida"},
      {"overlong UTF-8", "\xC0\xAF", UnicodeForm::kUtf8, "", "riga 1: sequenza UTF-8 non valida"},
      {"odd UTF-16", Utf16(u"ab", false) + "c", UnicodeForm::kUtf16Le, "",
       "riga 1: UTF-16 con un numero dispari di byte"},
      {"unpaired surrogate", Utf16(u"a\n", false) + Utf16(std::u16string(1, u'\xD800'), false) + Utf16(u"b", false),
       UnicodeForm::kUtf16Le, "", "riga 2: surrogato UTF-16 isolato"},
      {"a C1 control", "\xC2\x85", UnicodeForm::kUtf8, "", "riga 1: carattere U+0085 non presente in Windows-1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, problem;
    // A call succeeds exactly when the case expects no problem, and problem is written only on
    // failure.
    EXPECT_EQ(FromUnicodeExact(c.bytes, c.form, &out, &problem), c.problem.empty());
    EXPECT_EQ(problem, c.problem);
    // The output is compared only on success; after a refusal it holds just the text converted
    // before the failure.
    if (c.problem.empty()) {
      EXPECT_EQ(out, c.ansi);
    }
  }
}

}  // namespace
}  // namespace zuv::cp1252
