/*
 * Holds the out-of-line readers behind sl_numbers.h: the regional-rule fallbacks, the byte-by-byte
 * quantity and index readers that the masked fast paths defer to, and AppendSlPrice, which formats
 * a price on the stack before appending it.
 */
#include "driver/conversion/sl_numbers.h"

#include <cmath>

#include "common/regional.h"

namespace zuv::driver::sl {
namespace detail {

bool IsRegionalNumberSlow(std::string_view text) { return regional::Parse(text).has_value(); }

bool ReadRegionalWholeNumber(std::string_view text, std::int64_t* value) {
  std::optional<double> v = regional::Parse(text);
  // Accepts only finite, whole values within kMaxCents; "1,5E2" parses to 150 and passes, while
  // "1,5" fails the trunc test.
  if (!v || !std::isfinite(*v) || std::fabs(*v) > static_cast<double>(kMaxCents) || *v != std::trunc(*v))
    return false;
  *value = static_cast<std::int64_t>(*v);
  return true;
}

bool ReadDownloadQuantitySlow(std::string_view text, std::string_view* shown) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t first = i;
  while (i < n && text[i] == '0') ++i;
  const std::size_t significant = i;
  while (i < n && IsDigit(text[i])) ++i;
  // The 12-digit limit counts only digits after the leading zeros, so "0000000000001" still
  // passes.
  if (i == first || i - significant > 12) return false;  // no digit before the comma, or too many
  if (i < n) {
    if (text[i] != ',' || ++i == n) return false;
    for (std::size_t decimal = 0; i < n; ++i, ++decimal) {
      if (!IsDigit(text[i])) return false;
      // From the fourth decimal on, only zeros pass: "1,500000" is read, "1,0005" is refused.
      if (decimal >= 3 && text[i] != '0') return false;  // a fraction of a thousandth
    }
  }
  *shown = text[0] == '+' ? text.substr(1) : text;
  return true;
}

bool ReadDownloadIndexSlow(std::string_view text, std::string_view* digits) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == '0') ++i;
  const std::size_t significant = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::size_t end = i;
  // All-zero text such as "0" or "0,0" also lands here, because its zeros were skipped as leading.
  if (end == significant || end - significant > 15) return false;  // 0, no digit, or too many
  if (i < n) {
    if (text[i] != ',' || ++i == n) return false;
    for (; i < n; ++i)
      if (text[i] != '0') return false;  // not a whole number
  }
  *digits = text.substr(significant, end - significant);
  return true;
}

}  // namespace detail

bool AppendSlPrice(std::string_view text, std::string* out) {
  // 24 bytes is the room WriteSlPrice needs; on nullptr nothing reaches *out.
  char buf[24];
  char* end = WriteSlPrice(text, buf);
  if (!end) return false;
  out->append(buf, end);
  return true;
}

}  // namespace zuv::driver::sl
