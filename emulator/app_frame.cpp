#include "emulator/app_frame.h"

namespace zuv::emulator {

const std::string& AppRequest::field(std::size_t i) const {
  static const std::string empty;
  return i >= 1 && i <= fields.size() ? fields[i - 1] : empty;
}

std::optional<AppRequest> ParseAppRequest(std::string_view frame, int* command_out) {
  if (command_out) *command_out = 0;
  if (frame.size() < 5 || frame[0] != '$') return std::nullopt;
  int command = 0;
  for (int i = 1; i <= 4; ++i) {
    char c = frame[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    command = command * 10 + (c - '0');
  }
  if (command_out) *command_out = command;
  AppRequest req;
  req.command = command;
  std::size_t pos = 5;
  while (pos < frame.size()) {
    int len = static_cast<unsigned char>(frame[pos]) - 32;
    if (len < 0 || frame.size() - pos - 1 < static_cast<std::size_t>(len)) return std::nullopt;
    req.fields.emplace_back(frame.substr(pos + 1, static_cast<std::size_t>(len)));
    pos += 1 + static_cast<std::size_t>(len);
  }
  return req;
}

std::string EncodeAppFields(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& f : fields) {
    std::size_t len = f.size() > 223 ? 223 : f.size();
    out.push_back(static_cast<char>(32 + len));
    out.append(f, 0, len);
  }
  return out;
}

}  // namespace zuv::emulator
