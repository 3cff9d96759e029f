/*
 * Builds and reads register application frames: RequestHead and AppendField build a request,
 * CommandNumber reads its head back, and SplitFields splits what follows the head, or a whole
 * response, into fields.
 */
#include "common/app_frame.h"

namespace zuv::app_frame {

std::string RequestHead(int command) {
  std::string head(1 + kCommandDigits, '0');
  head[0] = kRequestMark;
  // Digits are written from the right and the loop stops once command reaches 0, so the padding
  // zeros stay: 7 gives "$0007".
  for (std::size_t i = kCommandDigits; i >= 1 && command > 0; --i, command /= 10)
    head[i] = static_cast<char>('0' + command % 10);
  return head;
}

int CommandNumber(std::string_view frame) {
  if (frame.size() < 1 + kCommandDigits || frame[0] != kRequestMark) return -1;
  int number = 0;
  for (std::size_t i = 1; i <= kCommandDigits; ++i) {
    const char c = frame[i];
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

void AppendField(std::string& frame, std::string_view text) {
  frame.push_back(static_cast<char>(kLengthBase + static_cast<int>(text.size())));
  frame.append(text);
}

std::optional<std::vector<std::string>> SplitFields(std::string_view fields) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < fields.size()) {
    const int len = static_cast<unsigned char>(fields[pos]) - kLengthBase;
    // The second test counts the bytes left after the length character, so "#ab" (length 3, two
    // bytes left) is refused.
    if (len < 0 || fields.size() - pos - 1 < static_cast<std::size_t>(len)) return std::nullopt;
    out.emplace_back(fields.substr(pos + 1, static_cast<std::size_t>(len)));
    pos += 1 + static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace zuv::app_frame
