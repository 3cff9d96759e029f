#pragma once
// The register's application protocol as the emulator reads it (the frame format:
// common/app_frame.h); a response's first field is the result code.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::emulator {

struct AppRequest {
  int command = 0;
  std::vector<std::string> fields;
  // The field's text, or "" when the request has fewer fields.
  const std::string& field(std::size_t i) const;  // 1-based, as the protocol counts
};

// Nothing when the frame is not a well-formed request: no "$", not four digits, a length
// character below 32, or a field that runs past the end. *command_out receives the command
// number whenever the four digits could be read (0 otherwise), so a malformed request can
// still be answered under its number.
std::optional<AppRequest> ParseAppRequest(std::string_view frame, int* command_out = nullptr);

// Encodes fields; a text longer than 223 characters is cut to 223.
std::string EncodeAppFields(const std::vector<std::string>& fields);

}  // namespace zuv::emulator
