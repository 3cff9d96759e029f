/*
 * Text helpers for reading configuration values and command-line switches. ParseYesNo upper-cases
 * a value with UpperCase before comparing it to fixed words. FolderOfPath cuts a path with the
 * separator of the given path style. The numeric test uses the regional parser, and ToInt16 then
 * narrows its result.
 */
#include "launcher/launcher_state.h"

#include <cmath>

#include "common/regional.h"

namespace zuv::launcher {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    auto c = static_cast<unsigned char>(ch);
    // Lower-case letters in the range 0xE0 to 0xFE sit 0x20 above their capitals, as ASCII ones do
    // ('a' 0x61 becomes 'A' 0x41); 0xF7 is skipped because it is no letter.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = static_cast<unsigned char>(c - 0x20);
    } else if (c == 0x9A || c == 0x9C || c == 0x9E) {  // š œ ž
      // These three capitals lie 0x10 lower, so 0x9A becomes 0x8A.
      c = static_cast<unsigned char>(c - 0x10);
    } else if (c == 0xFF) {  // ÿ
      c = 0x9F;
    }
    ch = static_cast<char>(c);
  }
  return out;
}

bool ParseYesNo(std::string_view value) {
  std::string v = UpperCase(value);
  return v == "SI" || v == "1" || v == "YES" || v == "TRUE";
}

std::string FolderOfPath(std::string_view path, const platform::PathStyle& style) {
  auto last = path.rfind(style.separator);
  // "OUT.TXT" with the Windows style gives "OUT.TXT\".
  if (last == std::string_view::npos) return std::string(path) + style.separator;
  return std::string(path.substr(0, last + 1));
}

std::optional<double> NumericValue(std::string_view text) { return regional::Parse(text); }

std::optional<std::int16_t> ToInt16(double value) {
  double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

std::string RemoveAll(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ch) out.push_back(c);
  return out;
}

}  // namespace zuv::launcher
