#include <gtest/gtest.h>

#include "common/cp1252.h"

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
  EXPECT_EQ(FromUtf8("\xFF\xFE"), "??");          // not UTF-8 at all
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80"), "?");   // outside the BMP
}

TEST(Cp1252, EveryByteRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(FromUtf8(ToUtf8(s)), s) << b;
  }
}

}  // namespace
}  // namespace zuv::cp1252
