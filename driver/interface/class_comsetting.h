#pragma once
// Class_ComSetting: the driver's settings object. It stores everything in the SharedSettings
// of its context (by default its thread's, shared with every Class_IO of the thread) and
// reports the driver's fixed identity. No operation touches the register and no setter
// validates its value.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"

namespace zuv::driver {

class Class_ComSetting {
 public:
  Class_ComSetting();  // works in the calling thread's context (device::ThreadContext)
  // Works in ctx: its settings, and its path style for the default file paths. REQUIRES: what
  // ctx refers to outlives the object.
  explicit Class_ComSetting(device::DriverContext ctx);

  // Operations in interface order (the COM layer numbers them from 0x60030000 in this order).
  std::int16_t GetComPort();
  void SetEcrType(const std::string& ecrType);
  void SetEcrModel(const std::string& ecrModel);
  void SetComBaudRate(std::int32_t baud);
  std::int32_t GetComBaudRate();
  void SetComParity(const std::string& parity);
  std::string GetComParity();
  void SetComDataBit(std::int16_t numDataBit);
  std::int16_t GetComDataBit();
  void SetComStopBit(std::int16_t numStopBit);
  std::int16_t GetComStopBit();
  bool SetLauncherDirPath(const std::string& path);
  bool SetInputFilePath(const std::string& path);
  bool SetOutputFilePath(const std::string& path);
  bool SetErrorFilePath(const std::string& path);
  bool SetLogFilePath(const std::string& path);
  bool SetAzzFiscFilePath(const std::string& path);
  bool SetDepartmentsFilePath(const std::string& path);
  bool SetVatsFilePath(const std::string& path);
  bool SetPluFilePath(const std::string& path);
  bool SetPaymentsFilePath(const std::string& path);
  bool SetOperatorsFilePath(const std::string& path);
  bool SetFiscalDataFilePath(const std::string& path);
  bool SetArticlesDataFilePath(const std::string& path);
  bool SetClientUSBActive(bool IsUsbOn);
  bool SetShowDataInEuroCent(bool InEuroCent);  // COM: a VARIANT of Boolean type
  bool SetEliminaCheckDigit(bool FlagValue);    // COM: a VARIANT of Boolean type
  std::string GetDeviceVersion();
  std::string GetDeviceType();
  std::int16_t GetDeviceCode();
  std::string GetEcrMatr();
  void SetDeviceDefaults(const std::string& currLauncherDataDir);

 private:
  device::DriverContext ctx_;
  SharedSettings& s_;  // ctx_.settings
};

}  // namespace zuv::driver
