#pragma once
// How the device object reaches the line of a port: the mapped target of kit/port_map.h, opened
// and paired with the link timing that suits it. Tests put their own opener in its place.
#include <functional>
#include <memory>
#include <string>

#include "kit/line_schemes.h"

namespace zuv::kit {

// Opens the line for a port number and line settings ("9600,N,8,1", or a four-character USB
// code with port 10). On failure the stream is null and *error names the port and the cause.
using LineOpener = std::function<OpenedLine(int port_number, const std::string& line_settings, std::string* error)>;

// The opener of real use: ZUVNOLVA_COM<n> / ZUVNOLVA_USB_<code> (with the line schemes the
// program registered), or the system's ports.
OpenedLine OpenMappedLine(int port_number, const std::string& line_settings, std::string* error);

}  // namespace zuv::kit
