#pragma once
// Serial ports: a real line (/dev/ttyS0, /dev/ttyUSB0, \\.\COM3) or one end of a
// pseudo-terminal, programmed for raw 8-bit transfer at the given line settings.
#include <memory>
#include <optional>
#include <string>

#include "common/status.h"
#include "platform/byte_stream.h"
#include "platform/error_text.h"

namespace zuv::platform {

enum class Parity { kNone, kOdd, kEven };

struct SerialSettings {
  int baud = 9600;  // one of 1200 2400 4800 9600 14400 19200 38400 57600 115200
  Parity parity = Parity::kNone;
  int data_bits = 8;  // 7 or 8
  int stop_bits = 1;  // 1 or 2
};

// Opens and programs the port; never null when OK. A failure names the port and the cause:
// kNotFound for a device that does not exist, kInvalidArgument for a baud rate this system
// has no setting for (POSIX), kIoError for anything else the system or the port refuses.
// No flow control; no modem lines are waited for.
StatusOr<std::unique_ptr<ByteStream>> OpenSerialPort(const std::string& device, const SerialSettings& settings);

// The tty device of the USB serial adapter whose product id is the four hexadecimal digits of
// code (for example "001F", case-insensitive), or nothing when none is plugged in. Linux reads
// sysfs; Windows reads the USB device enumeration in the registry; other systems find nothing.
std::optional<std::string> FindUsbSerialDevice(const std::string& code);

// The system's name for serial port n (1-based): /dev/ttyS<n-1> on POSIX, \\.\COM<n> on Windows.
std::string DefaultSerialDevice(int n);

}  // namespace zuv::platform
