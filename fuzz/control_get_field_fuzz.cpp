// GetField and the leading-number reading of fields on arbitrary frames: either a field's text
// (within the frame, with a consistent length) or a clear error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/com_error.h"
#include "control/frame.h"
#include "control/kesmo_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int16_t field = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]));
  const std::string frame(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    std::int16_t len = 0;
    std::string text = zuv::control::KesmoService::GetField(frame, field, &len);
    if (len >= 0 && text.size() != static_cast<std::size_t>(len)) __builtin_trap();
    if (len < -1 || text.size() > frame.size()) __builtin_trap();
    if (len == -1 && !text.empty()) __builtin_trap();
    if (!text.empty() && frame.find(text) == std::string::npos) __builtin_trap();
    (void)zuv::control::LeadingNumber(text);
    (void)zuv::control::LeadingInt16(text);
  } catch (const zuv::ComError&) {
  }
  try {
    (void)zuv::control::LeadingInt32(frame);
  } catch (const zuv::ComError&) {
  }
  return 0;
}
