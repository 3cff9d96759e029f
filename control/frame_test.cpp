/*
 * Unit tests of frame.h: field encoding and its length limit, space trimming, and the loose number
 * reader with its rounding and range checks.
 */
#include "control/frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/com_error.h"

namespace zuv::control {
namespace {

// ' ' is 32 and '!' is 33: an empty field is one space, and a one-char field starts with '!'.
TEST(EncodeField, LengthCharacterIs32PlusLength) {
  EXPECT_EQ(EncodeField(""), " ");
  EXPECT_EQ(EncodeField("2"), "!2");
  EXPECT_EQ(EncodeField("11"), "\"11");
  std::string longest(223, 'x');
  std::string field = EncodeField(longest);
  ASSERT_EQ(field.size(), 224u);
  EXPECT_EQ(static_cast<unsigned char>(field[0]), 255);
}

TEST(EncodeField, TooLongIsInvalidArgument) {
  try {
    EncodeField(std::string(224, 'x'));
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
    EXPECT_NE(std::string(e.what()).find("224"), std::string::npos);
  }
}

// Tabs are not spaces here; the last two checks cover DecimalText and RequestFrame.
TEST(TrimSpaces, OnlySpacesAtBothEnds) {
  EXPECT_EQ(TrimSpaces("  ABC  "), "ABC");
  EXPECT_EQ(TrimSpaces("    "), "");
  EXPECT_EQ(TrimSpaces("\tA B\t"), "\tA B\t");
  EXPECT_EQ(DecimalText(-1), "-1");
  EXPECT_EQ(RequestFrame(1028), "$1028");
}

TEST(LeadingNumber, ReadsTheLeadingNumberIgnoringSpaces) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},         {"abc", 0},      {"12", 12},         {"  12  ", 12},    {"1 2 3", 123},
      {"-7", -7},      {"+5", 5},       {"- 5", -5},        {"--5", 0},        {"12abc", 12},
      {"1.5", 1.5},    {".5", 0.5},     {"1.", 1},          {"1e3", 1000},     {"2D2", 200},
      {"1E", 1},       {"1e-2", 0.01},  {"0012", 12},       {"5-3", 5},        {"1.2.3", 1.2},
  };
  // Reading stops where the number cannot continue: "5-3" at the '-', "1.2.3" at the second point,
  // "12abc" at the letter; "D" marks an exponent like "E".
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}

// Exponents past a double's range take the out-of-range branch instead of failing the parse.
TEST(LeadingNumber, HugeExponentsDoNotCrash) {
  EXPECT_TRUE(std::isinf(LeadingNumber("1e99999")));
  EXPECT_EQ(LeadingNumber("1e-99999"), 0.0);
  EXPECT_EQ(LeadingNumber(std::string(5000, '9') + "e-99999"), 0.0);
}

TEST(LeadingInt, RoundsHalfToEvenAndChecksRange) {
  EXPECT_EQ(LeadingInt16("32767"), 32767);
  EXPECT_EQ(LeadingInt16("-32768"), -32768);
  EXPECT_EQ(LeadingInt16("2.5"), 2);
  EXPECT_EQ(LeadingInt16("3.5"), 4);
  EXPECT_EQ(LeadingInt32("2147483647"), 2147483647);
  // "32767.5" overflows because it rounds to the even 32768; "1e10" is far past 16 bits.
  for (const char* text : {"32768", "-32769", "1e10", "32767.5"}) {
    try {
      LeadingInt16(text);
      ADD_FAILURE() << text;
    } catch (const ComError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kOverflow) << text;
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos);
    }
  }
  EXPECT_THROW(LeadingInt32("2147483648"), ComError);
  // 400 nines exceed a double, read as infinity and overflow.
  EXPECT_THROW(LeadingInt32(std::string(400, '9')), ComError);
}

}  // namespace
}  // namespace zuv::control
