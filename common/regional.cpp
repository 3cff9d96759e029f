/*
 * Formats and reads numbers the Italian way, using to_chars and from_chars, which ignore the
 * process locale. Format takes 15 significant digits in scientific form, and RoundDigits rounds
 * them as a decimal string. Format then pads the integer part and joins it to the decimals with a
 * comma. Parse rewrites the text into the digits-and-point form that from_chars reads.
 */
#include "common/regional.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace zuv::regional {
namespace {

struct Pattern {
  int int_digits = 1;
  int decimals = 0;
};

Pattern ReadPattern(std::string_view p) {
  Pattern out;
  auto dot = p.find('.');
  // Zeros before the point give the least number of integer digits, and those after it the
  // decimals: "0.00" gives 1 and 2, "0000" gives 4 and 0.
  out.int_digits = static_cast<int>(dot == std::string_view::npos ? p.size() : dot);
  out.decimals = dot == std::string_view::npos ? 0 : static_cast<int>(p.size() - dot - 1);
  if (out.int_digits < 1) out.int_digits = 1;
  return out;
}

// Rounds a non-negative decimal given as digits d1d2...dn times 10^(exp10+1-n)... expressed as
// (digits, point position) to `decimals` places, half away from zero.
std::string RoundDigits(std::string digits, int point, int decimals) {
  // digits: significant digits; the decimal point sits after `point` digits (may be <= 0 or
  // beyond the end).
  if (point <= 0) {
    // A point at or before the first digit gets leading zeros so that it sits after one digit:
    // 0.0005 (digits 5..., point -3) becomes 0000500..., point 1.
    digits.insert(0, static_cast<std::size_t>(-point) + 1, '0');
    point = 1;
  }
  if (static_cast<int>(digits.size()) < point + decimals + 1)
    digits.append(static_cast<std::size_t>(point + decimals + 1 - static_cast<int>(digits.size())), '0');
  // The digit just past the kept decimals decides: for 2.675 the digits are 267500..., digit 3 is
  // 5, and 267 rounds to 268.
  bool up = digits[static_cast<std::size_t>(point + decimals)] >= '5';
  digits.resize(static_cast<std::size_t>(point + decimals));
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    // A carry through all nines adds a digit: 9.995 to two places turns 999 into 000, then into
    // 1000 with the point after two digits, giving 10.00.
    if (i < 0) {
      digits.insert(0, 1, '1');
      ++point;
    }
  }
  std::string int_part = digits.substr(0, static_cast<std::size_t>(point));
  std::string frac = digits.substr(static_cast<std::size_t>(point));
  auto nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "" : int_part.substr(nz);
  return int_part + (decimals > 0 ? "." + frac : "");
}

}  // namespace

std::string Format(double value, std::string_view pattern) {
  Pattern p = ReadPattern(pattern);
  if (std::isnan(value)) value = 0;
  bool negative = std::signbit(value);
  double mag = std::fabs(value);
  std::string body;
  if (std::isinf(mag)) {
    body = "inf";
  } else {
    // 15 significant digits, as the value is shown by the system's formatting.
    char buf[64];
    // Precision 14 after the point gives 15 significant digits, e.g. 2.675 becomes
    // 2.67500000000000e+00, hiding the binary value just below 2.675.
    auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    auto e = sci.find('e');
    int exp10 = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
      if (sci[i] != '.') digits.push_back(sci[i]);
    std::string fixed = RoundDigits(digits, exp10 + 1, p.decimals);  // "int.frac", int may be ""
    auto dot = fixed.find('.');
    std::string int_part = fixed.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    if (static_cast<int>(int_part.size()) < p.int_digits)
      int_part.insert(0, static_cast<std::size_t>(p.int_digits) - int_part.size(), '0');
    body = frac.empty() ? int_part : int_part + "," + frac;
    // A value that rounds to all zeros loses its sign: -0.001 to two places gives "0,00".
    if (fixed.find_first_of("123456789") == std::string::npos) negative = false;
  }
  return negative ? "-" + body : body;
}

std::optional<double> Parse(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  text = text.substr(b, e - b);
  // Rebuild the number in the "C" form that from_chars reads: digits, ".", exponent.
  std::string plain;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // Only "-" is kept, because from_chars does not accept a leading "+".
    if (text[i] == '-') plain.push_back('-');
    ++i;
  }
  bool digits = false, comma = false;
  // Points before the comma are skipped as grouping marks (so ".5" reads as 5). The first comma
  // becomes the decimal point, and anything else, such as a second comma or a point after it, ends
  // the number.
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      plain.push_back(c);
      digits = true;
    } else if (c == '.' && !comma) {
      // grouping mark: ignored
    } else if (c == ',' && !comma) {
      comma = true;
      plain.push_back('.');
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp.push_back(text[j++]);
    std::size_t start = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') exp.push_back(text[j++]);
    if (j == start) return std::nullopt;
    plain += exp;
    i = j;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A number out of the double's range, such as 1e999, gives an error and is refused too.
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) return std::nullopt;
  return value;
}

}  // namespace zuv::regional
