// CnvHEXToBin on arbitrary text, and the round trip of CnvBinToHEX on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/com_error.h"
#include "control/kesmo_service.h"

using zuv::control::KesmoService;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    std::string bin = KesmoService::CnvHEXToBin(input);
    // Two hex characters make one byte, and an odd length rounds up: 5 characters give 3 bytes.
    if (bin.size() != (input.size() + 1) / 2) __builtin_trap();
  } catch (const zuv::ComError&) {
    // A ComError is allowed only for inputs longer than 32767.
    if (input.size() <= 32767) __builtin_trap();
  }
  try {
    std::string hex = KesmoService::CnvBinToHEX(input);
    // The hex is cut to an even 32766 characters, so at most 16383 bytes are compared with the
    // input.
    if (KesmoService::CnvHEXToBin(hex.substr(0, 32767 - 32767 % 2)) != input.substr(0, 32767 / 2)) __builtin_trap();
  } catch (const zuv::ComError&) {
    if (input.size() <= 32767) __builtin_trap();
  }
  return 0;
}
