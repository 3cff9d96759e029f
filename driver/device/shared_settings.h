#pragma once
// SharedSettings: the driver library's state. There is one copy per client thread (see
// ThreadContext in thread_context.h); every Class_ComSetting and Class_IO created on that
// thread, and every device procedure run from it, works on that one copy. Objects are called
// only from the thread that created them, so nothing here is locked.
//
// A plain record: before SetDeviceDefaults every number is 0, every flag false and every
// string empty. The device, journal and table modules keep their own per-thread state here
// too; add their fields below, grouped by module, with the same zero start. Procedures reach
// the record through their DriverContext, never by asking for the thread's copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"

namespace zuv::driver {

struct SharedSettings {
  // Data folder and file paths, stored exactly as the settings object received or built them.
  std::string LauncherDataDir;
  std::string LauncherDirPath;
  std::string InputFilePath;
  std::string OutputFilePath;  // its folder receives the electronic-journal files
  std::string ErrorFilePath;   // refused upload records
  std::string LogFilePath;
  std::string AzzFiscFilePath;
  std::string DepartmentsFilePath;
  std::string VatsFilePath;
  std::string PluFilePath;
  std::string PaymentsFilePath;
  std::string OperatorsFilePath;
  std::string FiscalDataFilePath;
  std::string ArticlesDataFilePath;

  // Serial parameters, unchecked until the connection programs the port with them.
  std::int16_t ComPort = 0;
  std::int32_t ComBaudRate = 0;
  std::string ComParity;
  std::int16_t ComDataBit = 0;
  std::int16_t ComStopBit = 0;

  std::string EcrType;
  std::string EcrModel;  // selects the USB line code
  bool ClientUSBActive = false;
  bool ShowDataInEuroCent = false;
  bool EliminaCheckDigit = false;
  std::string EcrMatr;  // only read back; nothing in this library stores a serial number here

  // Connection: true after a successful OpenDevice until a successful CloseDevice; cleared
  // again whenever the components' host window is created.
  bool PortIsOpen = false;

  // Table transfers: told the transfer's title (its first display row), the records so far
  // every 100 records, and once more with done at the end of a transfer that reached 100.
  // Empty: nobody listens (zuvctl listens when its standard error is a terminal).
  std::function<void(const std::string& title, long records, bool done)> TableProgress;

  // Electronic-journal reception, shared with the host window's event handlers that run
  // while the download waits.
  bool JournalReceiving = false;                          // waiting for the current transfer
  std::int16_t JournalIdleTicks = 0;                      // 100 ms waits since the last line
  std::unique_ptr<platform::TextWriter> JournalFile;      // the open journal file, or null
  bool JournalWriteFailed = false;                        // a line of the open file was lost
  bool JournalLineLost = false;                           // the current transfer's line was lost
};

}  // namespace zuv::driver
