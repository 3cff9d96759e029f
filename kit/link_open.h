#pragma once
// Opening the line to the register for a port number and line settings, as the kit's device
// object does when its port is opened (see port_map.h for where a port leads).
#include <memory>
#include <optional>
#include <string>

#include "kit/line_schemes.h"
#include "kit/link_endpoint.h"
#include "kit/port_map.h"
#include "platform/byte_stream.h"
#include "platform/serial_port.h"

namespace zuv::kit {

// Opens the target's line with the timing that suits it. settings program a serial device
// (and pace nothing else); a 7-bit line is wrapped so the link's 8-bit frames cross it. A
// scheme target is opened by its registered opener. On failure the stream is null and *error
// names the target and the cause.
OpenedLine OpenPortTarget(const PortTarget& target, const platform::SerialSettings& settings, std::string* error);

// The link timing of a device or TCP target: the line's byte time for serial devices, none for
// TCP. (A scheme's opener gives its own.)
LinkTiming TimingFor(const PortTarget& target, const platform::SerialSettings& settings);

// Ends an opened line: closes and destroys its stream, after running its last step. False,
// and *error, when that step failed (an emulated register's write-back).
bool CloseOpenedLine(OpenedLine& line, std::string* error);

// The serial settings a port is programmed with: line_settings read as "9600,N,8,1", or, for a
// USB code with port 10, 115200,N,8,1. nullopt and *error when they cannot be read.
std::optional<platform::SerialSettings> SerialSettingsFor(int port_number, const std::string& line_settings,
                                                          std::string* error);

// Resolves, opens and wraps the line in a link endpoint. line_settings are "9600,N,8,1"-style,
// or the USB code when port_number is 10 (USB lines run at 115200,N,8,1). On failure returns
// null and *error says which value, port or address was wrong. The line's last step runs when
// the endpoint is destroyed, and its failure goes unreported: OpenPortTarget and
// CloseOpenedLine are for callers that must know.
std::unique_ptr<LinkEndpoint> OpenRegisterLink(int port_number, const std::string& line_settings, std::string* error);

}  // namespace zuv::kit
