#include "driver/conversion/sl_numbers.h"

#include <gtest/gtest.h>

#include "common/regional.h"

namespace zuv::driver::sl {
namespace {

struct AmountCase {
  const char* text;
  std::optional<std::int64_t> cents;
};

// The text of a case with 16 readable bytes after it, as the conversions hand values over to
// the readings by masks and to WriteCents.
struct Padded {
  explicit Padded(std::string_view text) : bytes(std::string(text) + std::string(16, '\0')) {}
  std::string_view view() const { return std::string_view(bytes.data(), bytes.size() - 16); }
  std::string bytes;
};

// Each amount is read three ways: to cents, to digits by arithmetic, and (up to 16 bytes) to
// digits by a mask of its digits. All must decide alike, and the digits give the cents.
TEST(ReadDownloadAmount, ReadsTheDownloadFormExactly) {
  const AmountCase cases[] = {
      {"45,60", 4560},     {"0,00", 0},        {"-12,34", -1234}, {"+1,00", 100},
      {"007,50", 750},     {"45,6", 4560},     {"45", 4500},      {"45,600", 4560},
      {",50", 50},         {"-,05", -5},       {"-0,00", 0},      {"9999999999999,99", 999999999999999},
      {"-0,05", -5},       {"00,05", 5},       {"0", 0},          {"-0", 0},
      {"+0", 0},           {"0000000000000045,60", 4560},
      // Refused: other forms, fractions of a cent, more than 15 significant digits.
      {"45.60", {}},       {"4.560,00", {}},   {"1,5E3", {}},     {"45,605", {}},
      {"", {}},            {"-", {}},          {"45,", {}},       {",", {}},
      {"4 5,60", {}},      {"45,6a", {}},      {"abc", {}},       {"45,60 ", {}},
      {"10000000000000,00", {}},               {"1,2,3", {}},     {"--1", {}},
      {"+-1", {}},         {"1,0x", {}},       {"12345678901234", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadDownloadAmountCents(c.text), c.cents) << c.text;
    const Padded padded(c.text);
    const std::string_view text = padded.view();
    const std::string cents = c.cents ? std::to_string(*c.cents) : "";
    char out[64];
    AmountDigits plain;
    ASSERT_EQ(ReadDownloadAmount(text, &plain), c.cents.has_value()) << c.text;
    if (c.cents) {
      EXPECT_EQ(std::string(out, WriteCents(plain, out)), cents) << c.text;
    }
    if (text.size() > 16) continue;
    AmountDigits masked;
    ASSERT_EQ(ReadDownloadAmount(text, DigitBits16(text.data(), text.size()), &masked), c.cents.has_value())
        << c.text;
    if (c.cents) {
      EXPECT_EQ(std::string(out, WriteCents(masked, out)), cents) << c.text;
    }
  }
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
      {"99", "0,99"},        {" 150", "1,50"},      {"0000000000000001", "0,01"}, {"+-5", nullptr},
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
    // Up to 16 bytes, the price is also read by a mask of its digits: the same decision, the
    // same text.
    const Padded padded(c.text);
    const std::string_view text = padded.view();
    if (text.size() > 16) continue;
    char masked[32];
    char* masked_end = WriteSlPrice(text, DigitBits16(text.data(), text.size()), masked);
    ASSERT_EQ(masked_end != nullptr, c.units != nullptr) << c.text;
    if (c.units) {
      EXPECT_EQ(std::string(masked, masked_end), c.units) << c.text;
    }
  }
}

struct ShownCase {
  const char* text;
  const char* shown;  // nullptr: refused
};

// Quantities and department or PLU numbers are read exactly, by a mask of their digits and
// byte by byte, with the same decision and the same text to write.
template <class Masked, class Plain>
void CheckBothReadings(const ShownCase& c, Masked masked, Plain plain) {
  const Padded padded(c.text);
  const std::string_view text = padded.view();
  std::string_view shown;
  ASSERT_EQ(plain(text, &shown), c.shown != nullptr) << c.text;
  if (c.shown) {
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  if (text.size() > 16) return;
  ASSERT_EQ(masked(text, DigitBits16(text.data(), text.size()), &shown), c.shown != nullptr) << c.text;
  if (c.shown) {
    EXPECT_EQ(shown, c.shown) << c.text;
  }
}

TEST(ReadDownloadQuantity, ReadsTheDownloadFormExactly) {
  const ShownCase cases[] = {
      {"12,000", "12,000"}, {"0", "0"},        {"0,000", "0,000"},   {"-1,5", "-1,5"},
      {"+2,000", "2,000"},  {"3", "3"},        {"007,250", "007,250"}, {"1,500000", "1,500000"},
      {"999999999999,999", "999999999999,999"}, {"0000000000001,000", "0000000000001,000"},
      // Refused: grouping points, exponents, blanks, letters, a fraction of a thousandth,
      // more than 12 digits of units, no digit before the comma.
      {"1.000,5", nullptr}, {"1.000", nullptr}, {"1e3", nullptr},    {"1E3", nullptr},
      {"1 000", nullptr},   {"", nullptr},      {"-", nullptr},      {",5", nullptr},
      {"12,", nullptr},     {"1,2,3", nullptr}, {"PEZZI", nullptr},  {"1,0005", nullptr},
      {"1000000000000", nullptr},               {"12345678901234567", nullptr},
      {"--1", nullptr},     {"+-1", nullptr},   {"1,00a", nullptr},
  };
  for (const auto& c : cases) {
    CheckBothReadings(
        c, [](std::string_view t, unsigned bits, std::string_view* s) { return ReadDownloadQuantity(t, bits, s); },
        [](std::string_view t, std::string_view* s) { return ReadDownloadQuantity(t, s); });
  }
}

TEST(ReadDownloadIndex, ReadsAWholeNumberFromOneOn) {
  const ShownCase cases[] = {
      {"3", "3"},         {"03", "3"},         {"3,0", "3"},          {"3,000", "3"},
      {"999999999999999", "999999999999999"},  {"000000000000000000042", "42"},
      // Refused: not a whole number, grouping, exponent, sign, zero, too many digits.
      {"3,5", nullptr},   {"1.000", nullptr},  {"1e1", nullptr},      {"-5", nullptr},
      {"+5", nullptr},    {"0", nullptr},      {"0,0", nullptr},      {"", nullptr},
      {"3,", nullptr},    {",0", nullptr},     {"99999999999999999999", nullptr},
      {"1000000000000000", nullptr},           {"TRE", nullptr},      {"3 ", nullptr},
  };
  for (const auto& c : cases) {
    CheckBothReadings(
        c, [](std::string_view t, unsigned bits, std::string_view* s) { return ReadDownloadIndex(t, bits, s); },
        [](std::string_view t, std::string_view* s) { return ReadDownloadIndex(t, s); });
  }
}

TEST(IsRegionalNumber, AcceptsWhatTheItalianRulesRead) {
  // Read as they are, and (up to 16 bytes) by a mask of their digits.
  auto both = [](const char* text) {
    const Padded padded(text);
    const std::string_view view = padded.view();
    const bool plain = IsRegionalNumber(view);
    if (view.size() <= 16) {
      EXPECT_EQ(IsRegionalNumber(view, DigitBits16(view.data(), view.size())), plain) << text;
    }
    return plain;
  };
  for (const char* yes : {"12,000", "0", "-1,5", "1.234,5", "1E3", ",5", "12,", "007", "1234567890123456"})
    EXPECT_TRUE(both(yes)) << yes;
  for (const char* no : {"", "-", ",", "abc", "12,0,0", "1 2", "LATTE"}) EXPECT_FALSE(both(no)) << no;
}

}  // namespace
}  // namespace zuv::driver::sl
