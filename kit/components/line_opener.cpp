#include "kit/components/line_opener.h"

#include "kit/line_settings.h"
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
  platform::SerialSettings settings;
  if (port_number == kUsbPortNumber && line_settings.size() == 4 && line_settings.find(',') == std::string::npos) {
    settings.baud = 115200;  // USB lines run at 115200,N,8,1
  } else {
    auto parsed = ParseLineSettings(line_settings, error);
    if (!parsed) return line;
    settings = *parsed;
  }
  line.stream = OpenPortTarget(*target, settings, error);
  if (line.stream) line.timing = TimingFor(*target, settings);
  return line;
}

}  // namespace zuv::kit
