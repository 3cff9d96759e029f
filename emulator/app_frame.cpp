/*
 * Reads a request frame into its command number and fields, and encodes response fields, using the
 * shared frame helpers.
 */
#include "emulator/app_frame.h"

#include "common/app_frame.h"

namespace zuv::emulator {

const std::string& AppRequest::field(std::size_t i) const {
  static const std::string empty;
  // Index 0 or any index past the last field returns a static empty string, so the returned
  // reference stays valid.
  return i >= 1 && i <= fields.size() ? fields[i - 1] : empty;
}

std::optional<AppRequest> ParseAppRequest(std::string_view frame, int* command_out) {
  const int command = app_frame::CommandNumber(frame);
  if (command_out) *command_out = command < 0 ? 0 : command;
  if (command < 0) return std::nullopt;
  // Fields start after the leading character and the command digits.
  auto fields = app_frame::SplitFields(frame.substr(1 + app_frame::kCommandDigits));
  if (!fields) return std::nullopt;
  AppRequest req;
  req.command = command;
  req.fields = std::move(*fields);
  return req;
}

std::string EncodeAppFields(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& f : fields)
    app_frame::AppendField(out, std::string_view(f).substr(0, app_frame::kMaxFieldLength));
  return out;
}

}  // namespace zuv::emulator
