#pragma once
// Opening the line to the register for a port number and line settings, as the kit's device
// object does when its port is opened (see port_map.h for where a port leads).
#include <memory>
#include <optional>
#include <string>

#include "kit/link_endpoint.h"
#include "kit/port_map.h"
#include "platform/byte_stream.h"
#include "platform/serial_port.h"

namespace zuv::kit {

// Opens the target's byte stream. settings program a serial device (and pace nothing else).
// A 7-bit line is wrapped so the link's 8-bit frames cross it. On failure returns null and
// *error names the target and the cause.
std::unique_ptr<platform::ByteStream> OpenPortTarget(const PortTarget& target, const platform::SerialSettings& settings,
                                                     std::string* error);

// The link timing that suits the target: the line's byte time for serial devices, none for
// TCP and the in-process emulator.
LinkTiming TimingFor(const PortTarget& target, const platform::SerialSettings& settings);

// The serial settings a port is programmed with: line_settings read as "9600,N,8,1", or, for a
// USB code with port 10, 115200,N,8,1. nullopt and *error when they cannot be read.
std::optional<platform::SerialSettings> SerialSettingsFor(int port_number, const std::string& line_settings,
                                                          std::string* error);

// Resolves, opens and wraps the line in a link endpoint. line_settings are "9600,N,8,1"-style,
// or the USB code when port_number is 10 (USB lines run at 115200,N,8,1). On failure returns
// null and *error says which value, port or address was wrong.
std::unique_ptr<LinkEndpoint> OpenRegisterLink(int port_number, const std::string& line_settings, std::string* error);

}  // namespace zuv::kit
