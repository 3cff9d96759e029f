#pragma once
// Where a port number of the driver leads. The kit's device object is programmed with a port
// number and line settings (port 10 with a four-character USB product code means USB); this
// maps them to a line:
//
//   ZUVNOLVA_COM<n>     for serial port n, and
//   ZUVNOLVA_USB_<code> for the USB device with that product code,
//
// may name a device path (/dev/ttyUSB0, a pseudo-terminal, \\.\COM4), "tcp:HOST:PORT", or
// "NAME:ARGUMENT" for a line scheme the program registered (kit/line_schemes.h; the register
// emulator's "emu:IMAGE.json", "emu:" and "emu+save:IMAGE.json" where it is linked in).
// Without the variable, port n is the system's serial port n (/dev/ttyS<n-1>, \\.\COM<n>) and
// a USB code is looked up among the USB serial devices plugged in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zuv::kit {

inline constexpr int kUsbPortNumber = 10;

struct PortTarget {
  enum class Kind { kDevice, kTcp, kScheme };
  Kind kind = Kind::kDevice;
  std::string device;        // kDevice
  std::string host;          // kTcp
  std::uint16_t port = 0;    // kTcp
  std::string scheme;        // kScheme: the registered name, "emu"
  std::string argument;      // kScheme: the text after "NAME:"
  std::string origin;        // what chose the target, for messages: "ZUVNOLVA_COM3", "default"

  std::string Describe() const;  // "tcp:127.0.0.1:5000 (from ZUVNOLVA_COM3)"
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
using UsbLookup = std::function<std::optional<std::string>(const std::string&)>;

// Reads a target text as the variables hold it. origin names the variable in messages. A
// text "NAME:..." whose NAME looks like a scheme (two or more lower-case letters, digits or
// "+") but is not registered is refused, naming the schemes this program has.
std::optional<PortTarget> ParsePortTarget(const std::string& text, const std::string& origin, std::string* error);

// Serial port n (1..255).
std::optional<PortTarget> ResolveComPort(int n, std::string* error, const EnvLookup& env);
// USB product code, four hexadecimal digits.
std::optional<PortTarget> ResolveUsbPort(const std::string& code, std::string* error, const EnvLookup& env,
                                         const UsbLookup& usb);
// What the device object does with its port number and line settings.
std::optional<PortTarget> ResolvePort(int port_number, const std::string& line_settings, std::string* error,
                                      const EnvLookup& env, const UsbLookup& usb);
// The same with the process environment and the system's USB enumeration.
std::optional<PortTarget> ResolvePort(int port_number, const std::string& line_settings, std::string* error);

}  // namespace zuv::kit
