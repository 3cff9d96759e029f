/*
 * Maps a driver port number and its line settings to a PortTarget. ResolvePort sends port 10 with
 * a four-hex-digit code to ResolveUsbPort and every other case to ResolveComPort. Each of those
 * first asks the environment lookup for its variable; if the variable is set, the text goes to
 * ParsePortTarget, and if not, the platform default or USB lookup supplies a device path.
 * ParsePortTarget tries "tcp:" first, then a scheme-like prefix checked against the registered
 * line schemes, and otherwise takes the text as a device path. Every failure returns nullopt and
 * writes a message through error, so error must not be null.
 */
#include "kit/port_map.h"

#include <cctype>

#include "kit/line_schemes.h"
#include "platform/process.h"
#include "platform/serial_port.h"

namespace zuv::kit {
namespace {

// The cast to unsigned char keeps toupper defined for bytes above 127. Upper-casing makes "001f"
// and "001F" reach the same variable and the same USB lookup.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Two characters at least, so that a drive letter ("C:") is never taken for one.
bool LooksLikeScheme(const std::string& name) {
  if (name.size() < 2) return false;
  // Only lower-case letters, digits and '+' pass. So "/dev/x:y" (name "/dev/x") and "COM4:" fall
  // through to a device path.
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+')) return false;
  return true;
}

bool IsUsbCode(const std::string& code) {
  // "001f" passes. "9600,N,8,1" fails on length alone.
  if (code.size() != 4) return false;
  for (char c : code)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string PortTarget::Describe() const {
  std::string what;
  switch (kind) {
    case Kind::kDevice: what = device; break;
    case Kind::kTcp: what = "tcp:" + host + ":" + std::to_string(port); break;
    case Kind::kScheme: {
      std::string shown = argument;
      // For an empty argument, the registered scheme's text is shown instead: "sim:" is described
      // as "sim:(built-in)".
      if (shown.empty())
        if (auto known = FindLineScheme(scheme)) shown = known->empty_argument;
      what = scheme + ":" + shown;
      break;
    }
  }
  return origin.empty() ? what : what + " (from " + origin + ")";
}

std::optional<PortTarget> ParsePortTarget(const std::string& text, const std::string& origin, std::string* error) {
  PortTarget t;
  t.origin = origin;
  // This prefixes every message: "ZUVNOLVA_COM2=tcp:host:99999", or the quoted text when there is
  // no origin.
  const std::string where = origin.empty() ? "\"" + text + "\"" : origin + "=" + text;
  if (text.empty()) {
    *error = (origin.empty() ? std::string("port target") : origin) + " is empty";
    return std::nullopt;
  }
  if (text.rfind("tcp:", 0) == 0) {
    std::string rest = text.substr(4);
    // The last colon splits host from port, so an IPv6 host keeps its colons. "tcp:[::1]:80" gives
    // host "[::1]" and port "80", and the next line strips the brackets to "::1".
    std::size_t colon = rest.rfind(':');
    std::string port = colon == std::string::npos ? "" : rest.substr(colon + 1);
    std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Empty and over-long strings are refused before stol runs, so stol never throws or overflows.
    // "99999" passes the digit checks but fails the 65535 limit.
    bool port_ok = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                   std::stol(port) >= 1 && std::stol(port) <= 65535;
    // "tcp:localhost" has no colon after "tcp:", so host and port are both empty and it is
    // refused.
    if (host.empty() || !port_ok) {
      *error = where + ": expected tcp:HOST:PORT with a port from 1 to 65535";
      return std::nullopt;
    }
    t.kind = PortTarget::Kind::kTcp;
    t.host = host;
    t.port = static_cast<std::uint16_t>(std::stol(port));
    return t;
  }
  // The first colon is used here, unlike the last colon used for tcp. A text with no colon gives
  // an empty name, which is a device.
  const std::size_t colon = text.find(':');
  const std::string name = colon == std::string::npos ? std::string() : text.substr(0, colon);
  if (LooksLikeScheme(name)) {
    auto scheme = FindLineScheme(name);
    if (!scheme) {
      // tcp is not a registered scheme, so it is listed first by hand: "tcp, sim, sim+keep".
      std::string known = "tcp";
      for (const std::string& n : LineSchemeNames()) known += ", " + n;
      *error = where + ": this program has no line of the kind \"" + name + "\" (it knows " + known + ")";
      return std::nullopt;
    }
    t.kind = PortTarget::Kind::kScheme;
    t.scheme = name;
    t.argument = text.substr(colon + 1);
    std::string why;
    // A scheme without a check accepts any argument, including an empty one. The check's own
    // reason becomes the message.
    if (scheme->check && !scheme->check(t.argument, &why)) {
      *error = where + ": " + why;
      return std::nullopt;
    }
    return t;
  }
  t.kind = PortTarget::Kind::kDevice;
  t.device = text;
  return t;
}

std::optional<PortTarget> ResolveComPort(int n, std::string* error, const EnvLookup& env) {
  if (n < 1 || n > 255) {
    *error = "port " + std::to_string(n) + " is not a serial port number (1 to 255)";
    return std::nullopt;
  }
  // A variable that is set, even to an empty value, is parsed and not replaced by the default. An
  // empty value gives the "is empty" error.
  const std::string var = "ZUVNOLVA_COM" + std::to_string(n);
  if (auto v = env(var)) return ParsePortTarget(*v, var, error);
  PortTarget t;
  t.device = platform::DefaultSerialDevice(n);
  t.origin = "default for port " + std::to_string(n);
  return t;
}

std::optional<PortTarget> ResolveUsbPort(const std::string& code, std::string* error, const EnvLookup& env,
                                         const UsbLookup& usb) {
  if (!IsUsbCode(code)) {
    *error = "USB code \"" + code + "\" is not four hexadecimal digits";
    return std::nullopt;
  }
  const std::string var = "ZUVNOLVA_USB_" + Upper(code);
  if (auto v = env(var)) return ParsePortTarget(*v, var, error);
  // The lookup receives the code upper-cased, matching the variable name.
  if (auto device = usb(Upper(code))) {
    PortTarget t;
    t.device = *device;
    t.origin = "USB product " + Upper(code);
    return t;
  }
  *error = "no USB serial device with product code " + Upper(code) + " is plugged in (or set " + var + ")";
  return std::nullopt;
}

std::optional<PortTarget> ResolvePort(int port_number, const std::string& line_settings, std::string* error,
                                      const EnvLookup& env, const UsbLookup& usb) {
  // Port 10 with ordinary settings such as "9600,N,8,1" is not a USB code, so it resolves as
  // serial port 10.
  if (port_number == kUsbPortNumber && IsUsbCode(line_settings)) return ResolveUsbPort(line_settings, error, env, usb);
  return ResolveComPort(port_number, error, env);
}

std::optional<PortTarget> ResolvePort(int port_number, const std::string& line_settings, std::string* error) {
  return ResolvePort(port_number, line_settings, error, platform::GetEnv, platform::FindUsbSerialDevice);
}

}  // namespace zuv::kit
