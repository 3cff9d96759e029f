/*
 * Formats and reads the register's text forms: fixed-point numbers with a decimal comma, integers
 * from request items, space-trimmed fields, padded printout lines, zero-padded digits and calendar
 * dates. Amounts and quantities are held as integers in cents or thousandths and become text only
 * through Scaled and ParseDecimal.
 */
#include "emulator/register_text.h"

#include <cstdio>

namespace zuv::emulator {
namespace {

std::string Scaled(std::int64_t v, int decimals) {
  const std::int64_t unit = decimals == 3 ? 1000 : 100;
  // The magnitude is taken in unsigned arithmetic so the most negative value does not overflow,
  // and the sign is printed separately: -50 with two decimals gives "-0,50".
  std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu,%0*llu", v < 0 ? "-" : "", static_cast<unsigned long long>(a / unit), decimals,
                static_cast<unsigned long long>(a % unit));
  return buf;
}

}  // namespace

std::string AmountText(std::int64_t cents) { return Scaled(cents, 2); }
std::string QuantityText(std::int64_t milli) { return Scaled(milli, 3); }

std::optional<std::int64_t> ParseDecimal(std::string_view text, int decimals, std::int64_t max) {
  std::string t = Trim(text);
  std::size_t comma = t.find(',');
  std::string whole = t.substr(0, comma);
  std::string fraction = comma == std::string::npos ? std::string() : t.substr(comma + 1);
  // Both parts must be non-empty runs of digits, so ",50", "12," and "-1" are refused.
  auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  if (!digits(whole) || (comma != std::string::npos && !digits(fraction)) ||
      fraction.size() > static_cast<std::size_t>(decimals))
    return std::nullopt;
  // Checking against max after every digit refuses large values and also keeps v from overflowing.
  // Missing decimals are filled with zeros: "12,5" with two decimals gives 1250.
  std::int64_t v = 0;
  for (char c : whole) {
    v = v * 10 + (c - '0');
    if (v > max) return std::nullopt;
  }
  for (int i = 0; i < decimals; ++i) {
    v = v * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] - '0' : 0);
    if (v > max) return std::nullopt;
  }
  return v;
}

std::optional<std::int64_t> ParseMoney(std::string_view text) { return ParseDecimal(text, 2, kMaxAmount); }

std::optional<std::int64_t> ParseInt(std::string_view text) {
  std::string t = Trim(text);
  // Twelve characters at most keep v far below the int64 limit, so the loop needs no overflow
  // check. A sign on its own is refused.
  if (t.empty() || t.size() > 12) return std::nullopt;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return t[0] == '-' ? -v : v;
}

std::optional<std::int64_t> ArgInt(const kit::Items& items, std::size_t i) {
  // An integer item is taken as it is; otherwise an item that exists is read as text.
  if (auto n = kit::IntAt(items, i)) return n;
  if (i < items.size()) return ParseInt(kit::AsText(items, i));
  return std::nullopt;
}

std::string Trim(std::string_view s) {
  // Only the space character is stripped, not tabs or line ends. An all-space text gives an empty
  // string.
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string Pad(const std::string& left, const std::string& right, std::size_t width) {
  // At least one space separates the two parts: width 32 and right "12,00" leave room for 26
  // characters of left, which is cut to fit. If right takes the whole width, left is dropped and
  // one space still precedes right, so the line is longer than width.
  std::size_t room = right.size() + 1 < width ? width - right.size() - 1 : 0;
  std::string l = left.substr(0, room);
  std::size_t spaces = width > l.size() + right.size() ? width - l.size() - right.size() : 1;
  return l + std::string(spaces, ' ') + right;
}

std::string Digits(long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  return buf;
}

bool ValidDate(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// 20240229 splits into 2024, 2 and 29, which is valid because 2024 is a leap year.
bool ValidDate(std::int64_t yyyymmdd) {
  return ValidDate(static_cast<int>(yyyymmdd / 10000), static_cast<int>(yyyymmdd / 100 % 100),
                   static_cast<int>(yyyymmdd % 100));
}

std::vector<std::string> Code(int code) { return {std::to_string(code)}; }

}  // namespace zuv::emulator
