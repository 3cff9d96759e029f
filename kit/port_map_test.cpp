/*
 * Tests ResolvePort through a fixture that stands in for the environment with the map env_ and for
 * USB enumeration with a lambda that knows one plugged device. Each test registers two line
 * schemes. The tests then compare Describe for targets that resolve and message prefixes for those
 * that fail.
 */
#include "kit/port_map.h"

#include <gtest/gtest.h>

#include <map>

#include "kit/line_schemes.h"
#include "platform/serial_port.h"

namespace zuv::kit {
namespace {

class PortMapTest : public ::testing::Test {
 protected:
  std::optional<PortTarget> Resolve(int port, const std::string& settings) {
    // Clearing error_ first means each case's message stands on its own.
    error_.clear();
    return ResolvePort(
        port, settings, &error_,
        [this](const std::string& name) -> std::optional<std::string> {
          auto it = env_.find(name);
          if (it == env_.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& code) -> std::optional<std::string> {
          // The lambda matches "001F" exactly. The "001f" case finds the device only because
          // ResolveUsbPort upper-cases the code first.
          if (code == plugged_code_) return std::string("/dev/ttyACM3");
          return std::nullopt;
        });
  }

  std::map<std::string, std::string> env_;
  std::string plugged_code_ = "001F";
  std::string error_;
};

// A line scheme as a program registers one: "sim:" with a built-in default, and "sim+keep:",
// which needs a file.
void RegisterSimulatedLines() {
  LineScheme sim;
  sim.name = "sim";
  sim.empty_argument = "(built-in)";
  sim.open = [](const std::string&, const platform::SerialSettings&, std::string* error) {
    *error = "not opened in this test";
    return OpenedLine{};
  };
  RegisterLineScheme(sim);
  // The struct is reused, so "sim+keep" inherits open and empty_argument and adds only the check
  // that refuses an empty argument.
  sim.name = "sim+keep";
  sim.check = [](const std::string& argument, std::string* why) {
    if (argument.empty()) *why = "sim+keep needs a file";
    return !argument.empty();
  };
  RegisterLineScheme(sim);
}

TEST_F(PortMapTest, VariablesNameDevicesAddressesAndRegisteredSchemes) {
  RegisterSimulatedLines();
  env_ = {{"ZUVNOLVA_COM1", "/dev/pts/7"},
          {"ZUVNOLVA_COM2", "tcp:127.0.0.1:5123"},
          {"ZUVNOLVA_COM3", "sim:/tmp/reg.json"},
          {"ZUVNOLVA_COM4", "sim:"},
          {"ZUVNOLVA_COM5", "sim+keep:state.json"},
          {"ZUVNOLVA_COM6", "tcp:[::1]:80"},
          {"ZUVNOLVA_USB_0026", "tcp:register.local:4000"}};
  // Port 6 is expected as "tcp:::1:80" because the brackets are stripped. Ports 7 and 10 with no
  // matching variable fall back to the platform default device.
  struct Case {
    int port;
    std::string settings;
    std::string described;
  } cases[] = {
      {1, "9600,N,8,1", "/dev/pts/7 (from ZUVNOLVA_COM1)"},
      {2, "9600,N,8,1", "tcp:127.0.0.1:5123 (from ZUVNOLVA_COM2)"},
      {3, "9600,N,8,1", "sim:/tmp/reg.json (from ZUVNOLVA_COM3)"},
      {4, "9600,N,8,1", "sim:(built-in) (from ZUVNOLVA_COM4)"},
      {5, "9600,N,8,1", "sim+keep:state.json (from ZUVNOLVA_COM5)"},
      {6, "9600,N,8,1", "tcp:::1:80 (from ZUVNOLVA_COM6)"},
      {7, "9600,N,8,1", platform::DefaultSerialDevice(7) + " (from default for port 7)"},
      {10, "0026", "tcp:register.local:4000 (from ZUVNOLVA_USB_0026)"},
      {10, "001f", "/dev/ttyACM3 (from USB product 001F)"},
      {10, "9600,N,8,1", platform::DefaultSerialDevice(10) + " (from default for port 10)"},
  };
  for (const auto& c : cases) {
    auto t = Resolve(c.port, c.settings);
    // ASSERT stops at the first case that does not resolve and reports its port and error.
    ASSERT_TRUE(t) << c.port << ": " << error_;
    EXPECT_EQ(t->Describe(), c.described);
  }
  // These lines check the fields behind Describe: the argument without its "sim:" prefix, and the
  // full scheme name including '+'.
  EXPECT_EQ(Resolve(3, "9600,N,8,1")->argument, "/tmp/reg.json");
  EXPECT_EQ(Resolve(5, "9600,N,8,1")->scheme, "sim+keep");
}

TEST_F(PortMapTest, BadValuesAreNamed) {
  // The order does not matter here, because env_ is read only when Resolve runs.
  env_ = {{"ZUVNOLVA_COM1", "tcp:localhost"},
          {"ZUVNOLVA_COM2", "tcp:host:99999"},
          {"ZUVNOLVA_COM3", ""},
          {"ZUVNOLVA_COM4", "sim+keep:"},
          {"ZUVNOLVA_COM5", "nosuch:x"}};
  RegisterSimulatedLines();
  struct Case {
    int port;
    std::string settings;
    std::string error;
  } cases[] = {
      {1, "9600,N,8,1", "ZUVNOLVA_COM1=tcp:localhost: expected tcp:HOST:PORT"},
      {2, "9600,N,8,1", "ZUVNOLVA_COM2=tcp:host:99999: expected tcp:HOST:PORT"},
      {3, "9600,N,8,1", "ZUVNOLVA_COM3 is empty"},
      {4, "9600,N,8,1", "ZUVNOLVA_COM4=sim+keep:: sim+keep needs a file"},
      {5, "9600,N,8,1", "ZUVNOLVA_COM5=nosuch:x: this program has no line of the kind \"nosuch\" (it knows tcp, sim, sim+keep)"},
      {0, "9600,N,8,1", "port 0 is not a serial port number (1 to 255)"},
      {256, "9600,N,8,1", "port 256 is not a serial port number"},
      {10, "0028", "no USB serial device with product code 0028 is plugged in (or set ZUVNOLVA_USB_0028)"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Resolve(c.port, c.settings)) << c.port;
    // rfind at position 0 tests for a prefix. So each expected error can stop short of the full
    // message, as "expected tcp:HOST:PORT" does.
    EXPECT_EQ(error_.rfind(c.error, 0), 0u) << error_;
  }
}

}  // namespace
}  // namespace zuv::kit
