/*
 * Tests the Italian formatting and reading: fixed pattern cases, parse cases including refusals, a
 * format-parse-format round trip over random cent amounts, agreement with glibc's Italian locale,
 * and independence from the process locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "common/regional.h"

namespace zuv::regional {
namespace {

TEST(RegionalFormat, Patterns) {
  struct Case {
    double value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {45.6, "0.00", "45,60"},
      {0.5, "0.00", "0,50"},
      {1234567.891, "0.000", "1234567,891"},  // no grouping
      {2.675, "0.00", "2,68"},                // half away from zero on decimal digits
      {-2.675, "0.00", "-2,68"},
      {0.0005, "0.000", "0,001"},
      {0.0004, "0.000", "0,000"},
      {-0.001, "0.00", "0,00"},  // no negative zero
      {9.995, "0.00", "10,00"},
      {99.9996, "0.000", "100,000"},
      {12, "0000", "0012"},
      {12345, "0000", "12345"},
      {7, "00000", "00007"},
      {-12, "0000", "-0012"},
      {3.5, "0000", "0004"},
      {2.5, "0", "3"},
      {0, "0.00", "0,00"},
      {1e-20, "0.00", "0,00"},
      {123456789012.34, "0.00", "123456789012,34"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST(RegionalParse, ItalianReading) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"45,60", 45.6},
      {"45.60", 4560},
      {"4.560,5", 4560.5},
      {"  12 ", 12},
      {"-3,5", -3.5},
      {"+7", 7},
      {"1,5E3", 1500},
      {"1e-2", 0.01},
      {",5", 0.5},
      {"0", 0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1,2.3", std::nullopt},
      {"12a", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {",", std::nullopt},
      {std::string_view("1\0" "2", 3).data(), 1},  // a C string stops at the NUL
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << "'" << c.text << "'";
  // The full view keeps the NUL after the 1, which ends the number early, so it is refused, unlike
  // the C string in the row above, which reads "1".
  EXPECT_EQ(Parse(std::string_view("1\0" "2", 3)), std::nullopt);
}

TEST(RegionalParse, RoundTripsFormattedAmounts) {
  std::mt19937 rng(42);
  // Whole cents within plus or minus one million, with a fixed seed so that failures repeat.
  std::uniform_int_distribution<long long> cents(-100000000, 100000000);
  for (int i = 0; i < 1000; ++i) {
    double v = static_cast<double>(cents(rng)) / 100.0;
    std::string s = Format(v, "0.00");
    auto back = Parse(s);
    ASSERT_TRUE(back) << s;
    // The reformatted text is compared, not the doubles, so a difference in a low binary digit
    // does not matter.
    EXPECT_EQ(Format(*back, "0.00"), s);
  }
}

// glibc's own Italian locale agrees where both are defined: printf's comma and strtod's reading.
TEST(RegionalLocale, MatchesGlibcItalianLocale) {
#if defined(_WIN32)
  GTEST_SKIP() << "glibc locale comparison runs on the native build";
#else
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // Either name of the Italian locale will do; if neither is installed, the test is skipped.
  if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8") && !std::setlocale(LC_NUMERIC, "it_IT")) {
    GTEST_SKIP() << "it_IT locale not installed";
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<long long> n(-10000000, 10000000);
  for (int i = 0; i < 2000; ++i) {
    double v = static_cast<double>(n(rng)) / 100.0;
    char buf[64];
    // Under the Italian LC_NUMERIC, printf writes the decimal mark as a comma, and strtod below
    // reads it.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string glibc = buf;
    // Format never writes a negative zero, so glibc's "-0,00" is compared as "0,00".
    if (glibc == "-0,00") glibc = "0,00";
    EXPECT_EQ(Format(v, "0.00"), glibc);
    EXPECT_EQ(Parse(glibc), std::strtod(buf, nullptr)) << buf;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
#endif
}

TEST(RegionalLocale, IndependentOfProcessLocale) {
#if !defined(_WIN32)
  // Either locale, if installed, gives the process a comma as its decimal mark; Format and Parse
  // must still give the same results, and the locale is then set to "C".
  if (std::setlocale(LC_ALL, "it_IT.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_EQ(Format(1234.5, "0.00"), "1234,50");
    EXPECT_EQ(Parse("1.234,5"), 1234.5);
    std::setlocale(LC_ALL, "C");
  }
#endif
  // This check runs on every platform, whether or not the locale was changed above.
  EXPECT_EQ(Format(1234.5, "0.00"), "1234,50");
}

}  // namespace
}  // namespace zuv::regional
