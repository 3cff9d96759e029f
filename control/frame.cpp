/*
 * Writes and reads the text of application frames. EncodeField enforces the field length limit and
 * leaves the encoding to app_frame, as RequestFrame does for the head. LeadingNumber rebuilds a
 * loosely written number as "0<digits>e<exponent>" for std::from_chars and settles out-of-range
 * results itself. LeadingInt16 and LeadingInt32 round its result through RoundedInRange and reject
 * what does not fit.
 */
#include "control/frame.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/app_frame.h"
#include "common/com_error.h"

namespace zuv::control {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number rounded half to even (the default rounding mode), checked against T.
template <typename T>
T RoundedInRange(std::string_view text, const char* type_name) {
  // nearbyint follows the current rounding mode: "32767.5" becomes 32768, which then fails the
  // 16-bit check.
  double value = std::nearbyint(LeadingNumber(text));
  if (!(value >= static_cast<double>(std::numeric_limits<T>::min()) &&
        value <= static_cast<double>(std::numeric_limits<T>::max()))) {
    // Only 40 characters are quoted, so a text of hundreds of digits still gives a short message.
    std::string shown(text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    throw ComError(ErrorKind::kOverflow, "the number \"" + shown + "\" does not fit a " + type_name);
  }
  return static_cast<T>(value);
}

}  // namespace

std::string EncodeField(std::string_view text) {
  // The length character is 32 plus the length, so 223 gives 255, the largest byte.
  if (text.size() > kMaxFieldLength) {
    throw ComError(ErrorKind::kInvalidArgument, "a field of " + std::to_string(text.size()) +
                                                    " characters cannot be encoded (at most 223)");
  }
  std::string field;
  field.reserve(text.size() + 1);
  app_frame::AppendField(field, text);
  return field;
}

std::string RequestFrame(std::int16_t command) { return app_frame::RequestHead(command); }

std::string TrimSpaces(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string DecimalText(std::int32_t value) { return std::to_string(value); }

double LeadingNumber(std::string_view text) {
  // Normalise the number's characters (spaces dropped, exponent letter as 'e') into mantissa
  // digits, fraction digits and exponent; stop at the first character that cannot continue.
  std::size_t i = 0;
  auto skip_spaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skip_spaces();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  bool any_digit = false;
  // Spaces are skipped after every digit too, so "1 2 3" reads 123; a second sign, as in "--5",
  // ends the reading with no digit.
  for (skip_spaces(); i < text.size() && IsDigit(text[i]); ++i, skip_spaces()) {
    digits.push_back(text[i]);
    any_digit = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits.push_back('.');
    for (skip_spaces(); i < text.size() && IsDigit(text[i]); ++i, skip_spaces()) {
      digits.push_back(text[i]);
      any_digit = true;
    }
  }
  // No digit, as in "abc", "." or "-", gives 0.
  if (!any_digit) return 0.0;
  if (digits.back() == '.') digits.pop_back();

  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    bool exp_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exp_negative = text[j] == '-';
      ++j;
    }
    while (j < text.size() && text[j] == ' ') ++j;
    bool exp_digits = false;
    for (; j < text.size() && IsDigit(text[j]); ++j) {
      exp_digits = true;
      // Growth stops once the exponent reaches 100000, so it stays below a million.
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      while (j + 1 < text.size() && text[j + 1] == ' ') ++j;
    }
    if (exp_digits && exp_negative) exponent = -exponent;
    // A letter with no digits, as in "1E", reads as exponent 0.
    if (!exp_digits) exponent = 0;
  }

  std::string normal;
  normal.reserve(digits.size() + 24);
  // The leading '0' puts a digit before any point: ".5" becomes "0.5e0".
  normal.push_back('0');
  normal.append(digits);
  normal.push_back('e');
  normal.append(std::to_string(exponent));
  double value = 0.0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  (void)end;
  // On result_out_of_range, from_chars leaves value untouched, so it is set here: a nonzero
  // mantissa whose integer digits plus exponent exceed 0 is infinite, anything else is 0.
  // "1e99999" gives 1 + 99999 > 0, so infinity; 5000 nines with e-99999 give 5000 - 99999 < 0, so
  // zero.
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: decide by the magnitude of the mantissa and exponent.
    std::size_t point = digits.find('.');
    long long int_digits = static_cast<long long>(point == std::string::npos ? digits.size() : point);
    std::size_t nz = digits.find_first_not_of("0.");
    bool zero = nz == std::string::npos;
    value = (!zero && int_digits + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // The sign is applied last, so "-1e99999" is negative infinity.
  return negative ? -value : value;
}

std::int16_t LeadingInt16(std::string_view text) { return RoundedInRange<std::int16_t>(text, "16-bit number"); }

std::int32_t LeadingInt32(std::string_view text) { return RoundedInRange<std::int32_t>(text, "32-bit number"); }

}  // namespace zuv::control
