#pragma once
// The driver's serial parameters after SetDeviceDefaults, as the program obtains them.
#include <string>

#include "launcher/startup.h"

namespace zuv::launcher {

// Applies the driver's defaults for dataDir and reads back its serial parameters.
SerialDefaults ReadDriverSerialDefaults(const std::string& dataDir);

// Where the program carries the driver: registers the ports the driver's line may run on
// besides devices and TCP ("emu:", the register emulator). Call once at start-up.
void RegisterLineSchemes();

}  // namespace zuv::launcher
