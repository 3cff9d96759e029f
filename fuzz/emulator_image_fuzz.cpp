// The register-image reader on arbitrary text: refuse or accept, never crash; an accepted
// image saves to a text that reads back to the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emulator/register_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto image = zuv::emulator::ParseImage(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string saved = zuv::emulator::ImageToJson(*image);
  auto again = zuv::emulator::ParseImage(saved, "saved", &error);
  if (!again || zuv::emulator::ImageToJson(*again) != saved) std::abort();
  return 0;
}
