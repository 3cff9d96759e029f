/*
 * Table-driven tests for the launcher_state helpers. They check exact-word yes/no parsing, folder
 * cutting under both path styles, Windows-1252 upper-casing on text and binary bytes, the Italian
 * numeric test, and 16-bit rounding at the range limits.
 */
#include "launcher/launcher_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/path_style.h"

namespace zuv::launcher {
namespace {

TEST(ParseYesNoTest, AcceptsExactlyTheFourWordsInAnyCase) {
  struct Case {
    const char* value;
    bool expected;
  };
  // Blanks around a value and longer words such as "SIX" are refused, because the match is exact
  // and nothing is trimmed.
  const Case cases[] = {
      {"SI", true},  {"si", true},   {"Si", true},   {"1", true},   {"YES", true},  {"yes", true},
      {"True", true}, {"TRUE", true}, {"NO", false},  {"", false},   {"S", false},   {"SI ", false},
      {" SI", false}, {"0", false},   {"SIX", false}, {"Y", false},  {"11", false},  {"FALSE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseYesNo(c.value), c.expected) << '"' << c.value << '"';
}

TEST(FolderOfPathTest, KeepsEverythingUpToTheLastSeparator) {
  struct Case {
    const platform::PathStyle* style;
    const char* path;
    const char* expected;
  };
  // Each style splits only at its own separator, so a path written with the other style's
  // separator counts as having none and gets one appended; an empty path gives the separator
  // alone.
  const Case cases[] = {
      {&platform::kWindowsPathStyle, "C:\\DATI\\SRW_OUT.TXT", "C:\\DATI\\"},
      {&platform::kWindowsPathStyle, "SRW_OUT.TXT", "SRW_OUT.TXT\\"},
      {&platform::kWindowsPathStyle, "C:\\A\\B\\", "C:\\A\\B\\"},
      {&platform::kWindowsPathStyle, "C:/A/X.TXT", "C:/A/X.TXT\\"},  // "/" is no separator there
      {&platform::kWindowsPathStyle, "", "\\"},
      {&platform::kPosixPathStyle, "/home/u/Out.txt", "/home/u/"},
      {&platform::kPosixPathStyle, "out.txt", "out.txt/"},
      {&platform::kPosixPathStyle, "C:\\DATI\\X", "C:\\DATI\\X/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path, *c.style), c.expected) << c.path;
}

TEST(UpperCaseTest, FollowsTheAnsiCodePage) {
  EXPECT_EQ(UpperCase("outfile=c:\\out\\res.txt"), "OUTFILE=C:\\OUT\\RES.TXT");
  // à è é ì ò ù š œ ž ÿ to their capitals; ÷ and ß have none.
  EXPECT_EQ(UpperCase("\xE0\xE8\xE9\xEC\xF2\xF9\x9A\x9C\x9E\xFF"), "\xC0\xC8\xC9\xCC\xD2\xD9\x8A\x8C\x8E\x9F");
  // 0xF7 is excluded from the lower-case range explicitly, and 0xDF lies below it, so both stay.
  EXPECT_EQ(UpperCase("\xF7\xDF"), "\xF7\xDF");
  // Built with an explicit length so the embedded NUL is kept; a plain literal would end there.
  // 0xFE becomes 0xDE by the minus 0x20 rule, and 0x80 and 0x7F stay as they are.
  const std::string binary("a\0\x01\x7F\x80\xFE", 6);
  EXPECT_EQ(UpperCase(binary), std::string("A\0\x01\x7F\x80\xDE", 6));
}

TEST(NumericValueTest, ReadsDecimalNumbersTheItalianWay) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // The comma is the decimal separator, so "8,0" is 8, while text with a dash or two commas is no
  // number.
  const Case cases[] = {
      {"9600", 9600},   {" 3 ", 3},       {"8,0", 8},          {"+2", 2},
      {"-1", -1},       {"", std::nullopt}, {"X", std::nullopt}, {"2024-03-05", std::nullopt},
      {"3A", std::nullopt}, {"1,2,3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericValue(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ToInt16Test, RoundsToNearestAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(ToInt16(4.0), std::int16_t{4});
  EXPECT_EQ(ToInt16(3.6), std::int16_t{4});
  // 2.5 and 3.5 both go to their even neighbour, 2 and 4.
  EXPECT_EQ(ToInt16(2.5), std::int16_t{2});  // halves go to the even neighbour
  EXPECT_EQ(ToInt16(3.5), std::int16_t{4});
  EXPECT_EQ(ToInt16(-32768.0), std::int16_t{-32768});
  // 32767.4 rounds down to 32767 and fits; 32768.0 is one past the top and is refused.
  EXPECT_EQ(ToInt16(32767.4), std::int16_t{32767});
  EXPECT_EQ(ToInt16(32768.0), std::nullopt);
  EXPECT_EQ(ToInt16(1e300), std::nullopt);
}

}  // namespace
}  // namespace zuv::launcher
