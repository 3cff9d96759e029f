// Reading numbers the Italian way must never crash, and whatever it reads must format back
// to text it reads again to the same formatted value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/regional.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = zuv::regional::Parse(text);
  if (v && *v == *v && *v < 1e300 && *v > -1e300) {
    std::string s = zuv::regional::Format(*v, "0.000");
    auto again = zuv::regional::Parse(s);
    if (!again || zuv::regional::Format(*again, "0.000") != s) std::abort();
  }
  return 0;
}
