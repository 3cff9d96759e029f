// The emulator's request decoders on arbitrary bytes: a sequence of link requests and
// application frames against a fresh register must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/register_engine.h"
#include "platform/clock.h"

namespace {

class FixedClock final : public zuv::platform::Clock {
 public:
  zuv::platform::LocalDateTime Now() const override { return {2024, 3, 5, 12, 0, 0}; }
  std::uint32_t TickCount() const override { return 0; }
};

const zuv::emulator::RegisterImage& Image() {
  static const zuv::emulator::RegisterImage image = [] {
    std::string error;
    return *zuv::emulator::ParseImage(zuv::emulator::DefaultImageJson(), "default", &error);
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FixedClock clock;
  zuv::emulator::RegisterEngine engine(Image(), {}, clock);
  // Requests are separated by the byte 0xF7; a request starting with '$' goes in as an
  // application frame as well.
  const std::string all(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\xF7', start);
    if (end == std::string::npos) end = all.size();
    const std::string request = all.substr(start, end - start);
    engine.Execute(request);
    if (!request.empty() && request[0] == '$') engine.ExecuteAppFrame(request);
    start = end + 1;
  }
  return 0;
}
