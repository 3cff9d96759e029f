/*
 * Obtains the driver's serial defaults by applying SetDeviceDefaults for the data directory to a
 * fresh Class_ComSetting and copying its five serial parameters out.
 */
#include "launcher/driver_defaults.h"

#include "driver/interface/class_comsetting.h"
#include "emulator/emulated_lines.h"

namespace zuv::launcher {

SerialDefaults ReadDriverSerialDefaults(const std::string& dataDir) {
  driver::Class_ComSetting settings;
  // Applied before any getter reads the settings.
  settings.SetDeviceDefaults(dataDir);
  SerialDefaults d;
  d.port = settings.GetComPort();
  d.baudRate = settings.GetComBaudRate();
  d.parity = settings.GetComParity();
  d.dataBits = settings.GetComDataBit();
  d.stopBits = settings.GetComStopBit();
  return d;
}

void RegisterLineSchemes() { emulator::RegisterEmulatedLines(); }

}  // namespace zuv::launcher
