#pragma once
// Line settings as the driver programs the device object: baud rate, parity letter, data bits
// and stop bits joined by commas, for example "9600,N,8,1".
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace zuv::kit {

// Accepts baud 1200 2400 4800 9600 14400 19200 38400 57600 115200, parity N, O or E (either
// case), 7 or 8 data bits, 1 or 2 stop bits; blanks around a value are ignored. On a bad value
// returns nothing and *error names it, e.g. line settings "9600,X,8,1": parity "X" is not N, O or E.
std::optional<platform::SerialSettings> ParseLineSettings(std::string_view text, std::string* error);

std::string FormatLineSettings(const platform::SerialSettings& s);

// Bits on the wire per character: start, data, parity and stop bits.
int BitsPerChar(const platform::SerialSettings& s);

}  // namespace zuv::kit
