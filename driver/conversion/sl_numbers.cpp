#include "driver/conversion/sl_numbers.h"

#include <charconv>
#include <cmath>

#include "common/regional.h"

namespace zuv::driver::sl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "[+-]digits" with at most 15 significant digits; nothing for any other text.
std::optional<std::int64_t> ReadPlainInteger(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  int significant = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    if (value == 0 && text[i] == '0') continue;
    if (++significant > 15) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

void AppendCentsAsUnits(std::int64_t cents, std::string* out) {
  if (cents < 0) {
    out->push_back('-');
    cents = -cents;
  }
  AppendInteger(cents / 100, out);
  out->push_back(',');
  out->push_back(static_cast<char>('0' + cents % 100 / 10));
  out->push_back(static_cast<char>('0' + cents % 10));
}

}  // namespace

void AppendInteger(std::int64_t value, std::string* out) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, res.ptr);
}

std::optional<std::int64_t> ReadDownloadAmountCents(std::string_view text) {
  std::size_t comma = text.find(',');
  std::string_view units = text.substr(0, comma);
  bool negative = !units.empty() && units[0] == '-';
  // ",50" has no integer digit but is still a clear amount.
  bool bare = comma != std::string_view::npos && (units.empty() || units == "+" || units == "-");
  auto whole = bare ? std::optional<std::int64_t>(0) : ReadPlainInteger(units);
  if (!whole) return std::nullopt;
  std::int64_t magnitude = negative ? -*whole : *whole;
  std::int64_t fraction = 0;
  if (comma != std::string_view::npos) {
    std::string_view decimals = text.substr(comma + 1);
    if (decimals.empty()) return std::nullopt;
    for (std::size_t i = 0; i < decimals.size(); ++i) {
      if (!IsDigit(decimals[i])) return std::nullopt;
      int digit = decimals[i] - '0';
      if (i == 0) fraction += digit * 10;
      else if (i == 1) fraction += digit;
      else if (digit != 0) return std::nullopt;  // a fraction of a cent
    }
  }
  if (magnitude > kMaxCents / 100) return std::nullopt;
  std::int64_t cents = magnitude * 100 + fraction;
  if (cents > kMaxCents) return std::nullopt;
  return negative ? -cents : cents;
}

bool IsRegionalNumber(std::string_view text) {
  // The common shape "12,000" is checked here without building the number.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  bool digits = i > start;
  if (i < text.size() && text[i] == ',') {
    std::size_t dec = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits = digits || i > dec;
  }
  if (digits && i == text.size()) return true;
  return regional::Parse(text).has_value();
}

bool AppendSlPrice(std::string_view text, std::string* out) {
  std::optional<std::int64_t> cents = ReadPlainInteger(text);
  if (!cents) {
    // Any other form the Italian rules read ("1.500", "1,5E2", "150 "), provided it is a
    // whole number of cents.
    std::optional<double> value = regional::Parse(text);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > static_cast<double>(kMaxCents) ||
        *value != std::trunc(*value))
      return false;
    cents = static_cast<std::int64_t>(*value);
  }
  AppendCentsAsUnits(*cents, out);
  return true;
}

}  // namespace zuv::driver::sl
