/*
 * Turns text such as "9600,N,8,1" into serial settings and back, and counts the bits one character
 * takes on the wire. ParseLineSettings splits the text on commas, trims each part, then checks
 * baud, parity, data bits and stop bits in that order and stops at the first bad one, with a
 * message quoting the whole input and the bad part. FormatLineSettings writes the same four fields
 * back, with the parity letter in upper case.
 */
#include "kit/line_settings.h"

#include <vector>

namespace zuv::kit {
namespace {

// Strips only spaces and tabs from both ends. A part made only of blanks becomes empty, which
// Number then refuses.
std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

bool Number(const std::string& s, int* out) {
  // Digits only and at most six of them, so std::stoi can neither throw nor overflow, and signs or
  // inner blanks are refused: "115200" passes, while "+9600" and "1234567" fail.
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoi(s);
  return true;
}

}  // namespace

std::optional<platform::SerialSettings> ParseLineSettings(std::string_view text, std::string* error) {
  const std::string quoted = "line settings \"" + std::string(text) + "\"";
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // For the last part the length is npos, so it takes the rest of the text. "9600,N,8" gives
    // three parts and "9600,N,8,1," gives an empty fifth part, so both fail the count check below.
    parts.push_back(Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) {
    *error = quoted + ": expected baud,parity,data bits,stop bits, for example 9600,N,8,1";
    return std::nullopt;
  }
  platform::SerialSettings s;
  static const int kBauds[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  bool baud_ok = Number(parts[0], &s.baud);
  if (baud_ok) {
    baud_ok = false;
    // Checks membership by scanning the whole table, so "9601" reads as a number and is still
    // refused.
    for (int b : kBauds) baud_ok = baud_ok || b == s.baud;
  }
  if (!baud_ok) {
    *error = quoted + ": baud rate \"" + parts[0] + "\" is not one of 1200 2400 4800 9600 14400 19200 38400 57600 115200";
    return std::nullopt;
  }
  const std::string& p = parts[1];
  if (p == "N" || p == "n") {
    s.parity = platform::Parity::kNone;
  } else if (p == "O" || p == "o") {
    s.parity = platform::Parity::kOdd;
  } else if (p == "E" || p == "e") {
    s.parity = platform::Parity::kEven;
  } else {
    *error = quoted + ": parity \"" + p + "\" is not N, O or E";
    return std::nullopt;
  }
  if (!Number(parts[2], &s.data_bits) || (s.data_bits != 7 && s.data_bits != 8)) {
    *error = quoted + ": data bits \"" + parts[2] + "\" is not 7 or 8";
    return std::nullopt;
  }
  if (!Number(parts[3], &s.stop_bits) || (s.stop_bits != 1 && s.stop_bits != 2)) {
    *error = quoted + ": stop bits \"" + parts[3] + "\" is not 1 or 2";
    return std::nullopt;
  }
  return s;
}

std::string FormatLineSettings(const platform::SerialSettings& s) {
  // Any parity that is neither kNone nor kOdd is written as "E".
  const char* parity = s.parity == platform::Parity::kNone ? "N" : s.parity == platform::Parity::kOdd ? "O" : "E";
  return std::to_string(s.baud) + "," + parity + "," + std::to_string(s.data_bits) + "," + std::to_string(s.stop_bits);
}

int BitsPerChar(const platform::SerialSettings& s) {
  // One start bit, the data bits, one parity bit unless kNone, then the stop bits: 9600,E,7,2
  // gives 1 + 7 + 1 + 2 = 11.
  return 1 + s.data_bits + (s.parity == platform::Parity::kNone ? 0 : 1) + s.stop_bits;
}

}  // namespace zuv::kit
