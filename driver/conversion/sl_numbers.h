#pragma once
// Numbers of the SL conversions. Download files carry amounts in units with a comma and two
// decimals (45,60); SL files carry whole cents (4560). Both directions are exact: an amount
// that is not a whole number of cents, or that has more than 15 significant digits (beyond
// what the system's numbers hold exactly), is refused rather than rounded.
//
// The common shapes are read inline, without building strings: the conversions handle
// millions of records.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "driver/conversion/sl_text.h"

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

// The digits of an amount of a download, as ReadDownloadAmountCents takes them.
struct AmountDigits {
  bool negative = false;
  const char* units = nullptr;  // the digits before the comma, without leading zeros
  std::size_t units_size = 0;   // at most 13
  char tens = '0';              // the decimals
  char ones = '0';
};

// Reads text as ReadDownloadAmountCents does; false where that returns nothing.
inline bool ReadDownloadAmount(std::string_view text, AmountDigits* amount) {
  const char* p = text.data();
  const char* const end = p + text.size();
  amount->negative = false;
  if (p != end && (*p == '+' || *p == '-')) amount->negative = *p++ == '-';
  const char* const digits = p;
  while (p != end && *p == '0') ++p;
  amount->units = p;
  while (p != end && detail::IsDigit(*p)) ++p;
  amount->units_size = static_cast<std::size_t>(p - amount->units);
  if (amount->units_size > 13) return false;  // kMaxCents has 13 digits of units
  amount->tens = amount->ones = '0';
  if (p != end) {
    if (*p != ',' || ++p == end || !detail::IsDigit(*p)) return false;
    amount->tens = *p++;
    if (p != end) {
      if (!detail::IsDigit(*p)) return false;
      amount->ones = *p++;
    }
    for (; p != end; ++p)
      if (*p != '0') return false;  // a fraction of a cent, or no digit
    return true;
  }
  return p != digits;  // some digit
}

// As above, for text of at most 16 bytes whose digits digit_bits marks (see DigitBits).
inline bool ReadDownloadAmount(std::string_view text, unsigned digit_bits, AmountDigits* amount) {
  const char* const t = text.data();
  const std::size_t n = text.size();
  unsigned others = ~digit_bits & ((1u << n) - 1);
  amount->negative = false;
  std::size_t units = 0;
  if (n > 0 && (t[0] == '+' || t[0] == '-')) {
    amount->negative = t[0] == '-';
    units = 1;
    others &= ~1u;
  }
  // The form is [sign] digits [, digits]: one comma at most, with a digit after it, and some
  // digit without it.
  std::size_t comma = n;
  if (others != 0) {
    comma = static_cast<std::size_t>(std::countr_zero(others));
    if ((others & (others - 1)) != 0 || t[comma] != ',' || comma + 1 == n) return false;
  } else if (units == n) {
    return false;
  }
  while (units < comma && t[units] == '0') ++units;
  if (comma - units > 13) return false;  // kMaxCents has 13 digits of units
  amount->units = t + units;
  amount->units_size = comma - units;
  amount->tens = amount->ones = '0';
  if (comma < n) {
    amount->tens = t[comma + 1];
    if (comma + 2 < n) {
      amount->ones = t[comma + 2];
      for (std::size_t k = comma + 3; k < n; ++k)
        if (t[k] != '0') return false;  // a fraction of a cent
    }
  }
  return true;
}

// Writes the amount in whole cents, in decimal ("45,60" gives "4560", "-0,05" gives "-5",
// "0,00" gives "0"), at o and returns the end. The digits are moved, not computed. Reads 16
// bytes at amount.units and writes up to 32 bytes at o.
inline char* WriteCents(const AmountDigits& amount, char* o) {
  if (amount.units_size > 0) {
    *o = '-';
    o += amount.negative;
    std::memcpy(o, amount.units, 16);
    o += amount.units_size;
    *o++ = amount.tens;
  } else if (amount.tens != '0') {
    if (amount.negative) *o++ = '-';
    *o++ = amount.tens;
  } else if (amount.ones == '0') {
    *o++ = '0';  // no negative zero
    return o;
  } else if (amount.negative) {
    *o++ = '-';
  }
  *o++ = amount.ones;
  return o;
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

// As above, for text of at most 16 bytes whose digits digit_bits marks (see DigitBits).
inline bool IsRegionalNumber(std::string_view text, unsigned digit_bits) {
  const unsigned others = ~digit_bits & ((1u << text.size()) - 1);
  // "3", and "12,000" with its one comma after a digit.
  if (!text.empty() &&
      (others == 0 || ((others & (others - 1)) == 0 && !(others & 1) && text[std::countr_zero(others)] == ',')))
    return true;
  return detail::IsRegionalNumberSlow(text);
}

namespace detail {
bool ReadDownloadQuantitySlow(std::string_view text, std::string_view* shown);
bool ReadDownloadIndexSlow(std::string_view text, std::string_view* digits);
}  // namespace detail

// Reads the quantity of a download, written the Italian way with the pattern "0.000": an
// optional sign, digits, and optionally a comma with decimals ("12,000", "-1,5", "3"). True
// when the text has that form, at most 12 digits of units (15 significant digits with three
// decimals) and no decimal but 0 past the third; then *shown is the text to write, the same
// without a "+" sign. Grouping points, exponents, blanks and letters are refused.
// text is at most 16 bytes long and digit_bits marks its digits (see DigitBits).
inline bool ReadDownloadQuantity(std::string_view text, unsigned digit_bits, std::string_view* shown) {
  // "12,000" and "3" are taken here; anything else by the byte.
  const std::size_t n = text.size();
  const unsigned others = ~digit_bits & ((1u << n) - 1);
  *shown = text;
  if (others == 0) return n - 1 < 12 || detail::ReadDownloadQuantitySlow(text, shown);
  // One comma, with 1 to 12 digits before it and 1 to 3 after it.
  if ((others & (others - 1)) == 0) {
    const std::size_t comma = static_cast<std::size_t>(std::countr_zero(others));
    if (text[comma] == ',' && comma - 1 < 12 && n - comma - 2 < 3) return true;
  }
  return detail::ReadDownloadQuantitySlow(text, shown);
}

// As above, for text of any length.
inline bool ReadDownloadQuantity(std::string_view text, std::string_view* shown) {
  *shown = text;
  return detail::ReadDownloadQuantitySlow(text, shown);
}

// Reads the number of a department or PLU in a download (its Index field): decimal digits,
// optionally followed by a comma and zeros ("3", "03", "3,000"); a whole number from 1 to 15
// digits. True when the text has that form; then *digits is the number as it is written, the
// leading zeros and the decimals left out. text is at most 16 bytes long and digit_bits marks its digits.
inline bool ReadDownloadIndex(std::string_view text, unsigned digit_bits, std::string_view* digits) {
  const std::size_t n = text.size();
  *digits = text;
  if (digit_bits == (1u << n) - 1 && n - 1 < 15 && text[0] != '0') return true;
  return detail::ReadDownloadIndexSlow(text, digits);
}

// As above, for text of any length.
inline bool ReadDownloadIndex(std::string_view text, std::string_view* digits) {
  return detail::ReadDownloadIndexSlow(text, digits);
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
    const std::size_t size = n - significant;
    const char* const digits = text.data() + significant;
    if (negative && size > 0) *o++ = '-';
    if (size > 2) {
      o = Copy(std::string_view(digits, size - 2), o);
      *o++ = ',';
      *o++ = digits[size - 2];
      *o++ = digits[size - 1];
    } else {
      *o++ = '0';
      *o++ = ',';
      *o++ = size == 2 ? digits[0] : '0';
      *o++ = size >= 1 ? digits[size - 1] : '0';
    }
    return o;
  }
  // Other forms ("1.500", "1,5E2", "150 ") go through the regional rules.
  std::int64_t cents = 0;
  if (!detail::ReadRegionalWholeNumber(text, &cents)) return nullptr;
  return WriteCentsAsUnits(cents, o);
}

// As above, for text of at most 16 bytes whose digits digit_bits marks (see DigitBits16),
// with 16 bytes readable at text.data().
inline char* WriteSlPrice(std::string_view text, unsigned digit_bits, char* o) {
  const char* const t = text.data();
  const std::size_t n = text.size();
  unsigned others = ~digit_bits & ((1u << n) - 1);
  std::size_t i = 0;
  bool negative = false;
  if (n > 0 && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    i = 1;
    others &= ~1u;
  }
  if (others != 0 || i == n) return WriteSlPrice(text, o);  // not plain digits
  while (i < n && t[i] == '0') ++i;
  const std::size_t size = n - i;
  if (size > 15) return WriteSlPrice(text, o);
  const char* const digits = t + i;
  if (negative && size > 0) *o++ = '-';
  if (size > 2) {
    o = CopyInGroups(std::string_view(digits, size - 2), o);
    *o++ = ',';
    *o++ = digits[size - 2];
    *o++ = digits[size - 1];
  } else {
    *o++ = '0';
    *o++ = ',';
    *o++ = size == 2 ? digits[0] : '0';
    *o++ = size >= 1 ? digits[size - 1] : '0';
  }
  return o;
}

// As WriteSlPrice, appending to *out; false (nothing appended) when the price is refused.
bool AppendSlPrice(std::string_view text, std::string* out);

}  // namespace zuv::driver::sl
