#pragma once
// Numbers of the SL conversions. Download files carry amounts in units with a comma and two
// decimals (45,60); SL files carry whole cents (4560). Both directions are exact: an amount
// that is not a whole number of cents, or that has more than 15 significant digits (beyond
// what the system's numbers hold exactly), is refused rather than rounded.
//
// The common shapes are read inline, without building strings: the conversions handle
// millions of records.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuv::driver::sl {

// Largest magnitude, in cents, that the conversions accept: 15 significant digits.
inline constexpr std::int64_t kMaxCents = 999'999'999'999'999;

namespace detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRegionalNumberSlow(std::string_view text);
bool ReadRegionalWholeNumber(std::string_view text, std::int64_t* value);

}  // namespace detail

// Reads an amount of a download file, written the Italian way with the pattern "0.00":
// an optional sign, digits, and optionally a comma with decimals ("45,60", "-3,5", "12").
// Returns it in cents, or nothing when the text has any other form (grouping points, an
// exponent, blanks, letters), fractions of a cent, or more than kMaxCents.
inline std::optional<std::int64_t> ReadDownloadAmountCents(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* q = p;
  while (q != end && *q == '0') ++q;
  std::int64_t units = 0;
  for (int significant = 0; q != end && detail::IsDigit(*q); ++q) {
    if (++significant > 13) return std::nullopt;  // kMaxCents has 13 digits of units
    units = units * 10 + (*q - '0');
  }
  const bool has_units = q != p;
  std::int64_t fraction = 0;
  if (q != end) {
    if (*q != ',' || ++q == end) return std::nullopt;
    // ",50" has no integer digit but is still a clear amount.
    for (int i = 0; q != end; ++q, ++i) {
      if (!detail::IsDigit(*q)) return std::nullopt;
      int digit = *q - '0';
      if (i == 0) fraction = digit * 10;
      else if (i == 1) fraction += digit;
      else if (digit != 0) return std::nullopt;  // a fraction of a cent
    }
  } else if (!has_units) {
    return std::nullopt;
  }
  std::int64_t cents = units * 100 + fraction;
  return negative ? -cents : cents;
}

// True when text reads as a number under the Italian rules (common/regional.h).
inline bool IsRegionalNumber(std::string_view text) {
  // "12,000" and "3" are checked here; anything else by the regional rules themselves.
  std::size_t i = 0;
  while (i < text.size() && detail::IsDigit(text[i])) ++i;
  if (i > 0 && i < text.size() && text[i] == ',') {
    ++i;
    while (i < text.size() && detail::IsDigit(text[i])) ++i;
  }
  return (i > 0 && i == text.size()) || detail::IsRegionalNumberSlow(text);
}

// Writes value in decimal ("-1234", "0") at o; returns the end. Room: 20 bytes.
inline char* WriteInteger(std::int64_t value, char* o) { return std::to_chars(o, o + 20, value).ptr; }

// Writes cents as units with the pattern "0.00" ("1,50", "-0,05") at o; returns the end.
// Room: 24 bytes.
inline char* WriteCentsAsUnits(std::int64_t cents, char* o) {
  if (cents < 0) {
    *o++ = '-';
    cents = -cents;
  }
  o = WriteInteger(cents / 100, o);
  *o++ = ',';
  *o++ = static_cast<char>('0' + cents % 100 / 10);
  *o++ = static_cast<char>('0' + cents % 10);
  return o;
}

// Price of an SL load record: text holds whole cents ("150") read under the Italian rules.
// Writes the price in units with the pattern "0.00" ("1,50") at o and returns the end (room:
// 24 bytes); returns nullptr when the text is not a number, not a whole number of cents, or
// larger than kMaxCents.
inline char* WriteSlPrice(std::string_view text, char* o) {
  // Plain digits are moved, not computed: "150" is "1" "," "50".
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool any = i < n;
  while (i < n && text[i] == '0') ++i;
  const std::size_t significant = i;
  while (i < n && detail::IsDigit(text[i])) ++i;
  if (any && i == n && n - significant <= 15) {
    std::string_view digits = text.substr(significant);
    const std::size_t units = digits.size() > 2 ? digits.size() - 2 : 0;
    if (negative && !digits.empty()) *o++ = '-';
    if (units == 0) *o++ = '0';
    for (std::size_t k = 0; k < units; ++k) *o++ = digits[k];
    *o++ = ',';
    for (std::size_t k = digits.size(); k < 2; ++k) *o++ = '0';
    for (std::size_t k = units; k < digits.size(); ++k) *o++ = digits[k];
    return o;
  }
  // Other forms ("1.500", "1,5E2", "150 ") go through the regional rules.
  std::int64_t cents = 0;
  if (!detail::ReadRegionalWholeNumber(text, &cents)) return nullptr;
  return WriteCentsAsUnits(cents, o);
}

// As WriteSlPrice, appending to *out; false (nothing appended) when the price is refused.
bool AppendSlPrice(std::string_view text, std::string* out);

}  // namespace zuv::driver::sl
