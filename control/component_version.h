#pragma once
// The component's own version: on Windows read from the version resource of the module that
// holds this code (Corvix.ocx), on other systems the same numbers compiled in.
#include <cstdint>

namespace zuv::control {

struct ComponentVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  bool from_resource = false;  // read from a version resource at run time
};

ComponentVersion OwnComponentVersion();

}  // namespace zuv::control
