#pragma once
// Small text steps shared by the SL conversions. "Blank" means the space character only, as in
// the files' own trimming rules; tabs and other characters are data.
#include <string>
#include <string_view>

namespace zuv::driver::sl {

inline std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

inline std::string_view TrimLeadingBlanks(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends s with every `from` replaced by `to`.
inline void AppendReplacing(std::string_view s, char from, char to, std::string* out) {
  std::size_t start = out->size();
  out->append(s);
  for (std::size_t i = start; i < out->size(); ++i)
    if ((*out)[i] == from) (*out)[i] = to;
}

// Names a value in a message without copying a huge field into it.
inline std::string Shown(std::string_view value) {
  constexpr std::size_t kMax = 40;
  if (value.size() <= kMax) return std::string(value);
  return std::string(value.substr(0, kMax)) + "...";
}

}  // namespace zuv::driver::sl
