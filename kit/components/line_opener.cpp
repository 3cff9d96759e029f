#include "kit/components/line_opener.h"

#include "kit/link_open.h"
#include "kit/port_map.h"

namespace zuv::kit {

// The steps of OpenRegisterLink, stopping short of the endpoint: the device object keeps the
// stream's address so that closing the port can cut a call in progress (ByteStream::Close is
// the one member safe from another thread).
OpenedLine OpenMappedLine(int port_number, const std::string& line_settings, std::string* error) {
  OpenedLine line;
  auto target = ResolvePort(port_number, line_settings, error);
  if (!target) return line;
  auto settings = SerialSettingsFor(port_number, line_settings, error);
  if (!settings) return line;
  return OpenPortTarget(*target, *settings, error);
}

}  // namespace zuv::kit
