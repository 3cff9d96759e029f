#include "launcher/driver_defaults.h"

namespace zuv::launcher {

// Builds that do not link the driver library yet use the values its SetDeviceDefaults sets:
// port 1, 9600 baud, parity "N", 8 data bits, 1 stop bit.
SerialDefaults ReadDriverSerialDefaults(const std::string&) { return SerialDefaults{}; }

// Without the driver no line is opened.
void RegisterLineSchemes() {}

}  // namespace zuv::launcher
