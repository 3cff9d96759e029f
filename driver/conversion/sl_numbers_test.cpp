#include "driver/conversion/sl_numbers.h"

#include <gtest/gtest.h>

#include "common/regional.h"

namespace zuv::driver::sl {
namespace {

struct AmountCase {
  const char* text;
  std::optional<std::int64_t> cents;
};

TEST(ReadDownloadAmountCents, ReadsTheDownloadFormExactly) {
  const AmountCase cases[] = {
      {"45,60", 4560},     {"0,00", 0},        {"-12,34", -1234}, {"+1,00", 100},
      {"007,50", 750},     {"45,6", 4560},     {"45", 4500},      {"45,600", 4560},
      {",50", 50},         {"-,05", -5},       {"-0,00", 0},      {"9999999999999,99", 999999999999999},
      // Refused: other forms, fractions of a cent, more than 15 significant digits.
      {"45.60", {}},       {"4.560,00", {}},   {"1,5E3", {}},     {"45,605", {}},
      {"", {}},            {"-", {}},          {"45,", {}},       {",", {}},
      {"4 5,60", {}},      {"45,6a", {}},      {"abc", {}},       {"45,60 ", {}},
      {"10000000000000,00", {}},               {"1,2,3", {}},     {"--1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDownloadAmountCents(c.text), c.cents) << c.text;
}

TEST(ReadDownloadAmountCents, AgreesWithTheRegionalReadingWhereItReads) {
  for (const char* text : {"45,60", "0,01", "-3,5", "123456789,12", "5"}) {
    auto cents = ReadDownloadAmountCents(text);
    ASSERT_TRUE(cents) << text;
    EXPECT_EQ(regional::Format(*regional::Parse(text) * 100, "0"), std::to_string(*cents)) << text;
  }
}

struct PriceCase {
  const char* text;
  const char* units;  // nullptr: refused
};

TEST(AppendSlPrice, TurnsCentsIntoUnitsWithTwoDecimals) {
  const PriceCase cases[] = {
      {"150", "1,50"},       {"5", "0,05"},         {"0", "0,00"},           {"-0", "0,00"},
      {"50", "0,50"},        {"-5", "-0,05"},       {"-000", "0,00"},        {"123456789012345", "1234567890123,45"},
      {"000129", "1,29"},    {"-250", "-2,50"},     {"+7", "0,07"},          {"1.500", "15,00"},
      {"1,5E2", "1,50"},     {"150 ", "1,50"},      {"150,0", "1,50"},       {"999999999999999", "9999999999999,99"},
      {"1,5", nullptr},      {"", nullptr},         {"abc", nullptr},        {"12A", nullptr},
      {"-", nullptr},        {"+", nullptr},        {"0000000000000001234567890123456", nullptr},
      {"1000000000000000", nullptr},                {"1E400", nullptr},      {"1,2,3", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    bool ok = AppendSlPrice(c.text, &out);
    if (c.units) {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(out, std::string("x") + c.units) << c.text;
      // Whatever is accepted reads and formats as the regional rules do.
      EXPECT_EQ(out.substr(1), regional::Format(*regional::Parse(c.text) / 100, "0.00")) << c.text;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(out, "x") << c.text;
    }
  }
}

TEST(IsRegionalNumber, AcceptsWhatTheItalianRulesRead) {
  for (const char* yes : {"12,000", "0", "-1,5", "1.234,5", "1E3", ",5"}) EXPECT_TRUE(IsRegionalNumber(yes)) << yes;
  for (const char* no : {"", "-", ",", "abc", "12,0,0", "1 2", "LATTE"}) EXPECT_FALSE(IsRegionalNumber(no)) << no;
}

}  // namespace
}  // namespace zuv::driver::sl
