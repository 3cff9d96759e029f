#pragma once
// How the device object reaches the line of a port: the mapped target of kit/port_map.h, opened
// and paired with the link timing that suits it. Tests put their own opener in its place.
#include <functional>
#include <memory>
#include <string>

#include "kit/link_timing.h"
#include "platform/byte_stream.h"

namespace zuv::kit {

struct OpenedLine {
  std::unique_ptr<platform::ByteStream> stream;  // null when the line could not be opened
  LinkTiming timing;
};

// Opens the line for a port number and line settings ("9600,N,8,1", or a four-character USB
// code with port 10). On failure the stream is null and *error names the port and the cause.
using LineOpener = std::function<OpenedLine(int port_number, const std::string& line_settings, std::string* error)>;

// The opener of real use: ZUVNOLVA_COM<n> / ZUVNOLVA_USB_<code>, or the system's ports.
OpenedLine OpenMappedLine(int port_number, const std::string& line_settings, std::string* error);

}  // namespace zuv::kit
