/*
 * Exposes the driver's settings as a settings object. Each instance wraps a DriverContext, by
 * default the calling thread's, and reads and writes its SharedSettings through s_, so every
 * default-built instance on a thread sees the same values. The five launcher-file setters fall
 * back to the data folder plus a fixed name. The table paths are stored exactly as given.
 * SetDeviceDefaults resets the launcher paths and the serial parameters. Only SetLauncherDirPath
 * can throw; every setter that returns bool returns true.
 */
#include "driver/interface/class_comsetting.h"

#include <utility>

#include "common/com_error.h"
#include "driver/device/thread_context.h"
#include "driver/interface/library_version.h"
#include "platform/module_info.h"

namespace zuv::driver {

namespace {

const char kModuleAnchor = 0;  // any address inside the module that holds this code

// Default launcher files: the data folder, the context's separator, the fixed name. An empty
// data folder gives a name on the root of the current drive.
std::string InDataDir(const device::DriverContext& ctx, const char* name) {
  // Example: folder "/data" with separator '/' gives "/data/SRW_LOG.TXT".
  std::string path = ctx.settings.LauncherDataDir;
  path.push_back(ctx.path_style.separator);
  path.append(name);
  return path;
}

// The five launcher-file setters: only a path of length 0 counts as empty.
void StoreOrDefault(const device::DriverContext& ctx, std::string& field, const std::string& path, const char* name) {
  // The default reads LauncherDataDir at call time. Called before SetDeviceDefaults, that folder
  // is still the zero start's empty string.
  field = path.empty() ? InDataDir(ctx, name) : path;
}

}  // namespace

// ThreadContext creates the thread's settings on its first call; the host window is loaded only
// when a procedure first reaches for it.
Class_ComSetting::Class_ComSetting() : Class_ComSetting(device::ThreadContext()) {}

// SharedSettings holds a unique_ptr and cannot be copied, so the context carries a reference to
// the record, and s_ binds to that same record.
Class_ComSetting::Class_ComSetting(device::DriverContext ctx) : ctx_(std::move(ctx)), s_(ctx_.settings) {}

std::int16_t Class_ComSetting::GetComPort() { return s_.ComPort; }
void Class_ComSetting::SetEcrType(const std::string& ecrType) { s_.EcrType = ecrType; }
void Class_ComSetting::SetEcrModel(const std::string& ecrModel) { s_.EcrModel = ecrModel; }
// Stored unchecked; a bad value surfaces only when the connection programs the port.
void Class_ComSetting::SetComBaudRate(std::int32_t baud) { s_.ComBaudRate = baud; }
std::int32_t Class_ComSetting::GetComBaudRate() { return s_.ComBaudRate; }
void Class_ComSetting::SetComParity(const std::string& parity) { s_.ComParity = parity; }
std::string Class_ComSetting::GetComParity() { return s_.ComParity; }
void Class_ComSetting::SetComDataBit(std::int16_t numDataBit) { s_.ComDataBit = numDataBit; }
std::int16_t Class_ComSetting::GetComDataBit() { return s_.ComDataBit; }
void Class_ComSetting::SetComStopBit(std::int16_t numStopBit) { s_.ComStopBit = numStopBit; }
std::int16_t Class_ComSetting::GetComStopBit() { return s_.ComStopBit; }

bool Class_ComSetting::SetLauncherDirPath(const std::string& path) {
  // A non-empty path is stored verbatim, without checking that the folder exists.
  if (!path.empty()) {
    s_.LauncherDirPath = path;
    return true;
  }
  std::string folder = platform::ModuleFolderOf(&kModuleAnchor);
  // Failure is reported by throwing, not by returning false.
  if (folder.empty()) throw ComError(ErrorKind::kFailed, "SetLauncherDirPath: the driver library's folder cannot be found");
  s_.LauncherDirPath = folder;
  return true;
}

bool Class_ComSetting::SetInputFilePath(const std::string& path) {
  StoreOrDefault(ctx_, s_.InputFilePath, path, "SRW_DATI.TXT");
  return true;
}
bool Class_ComSetting::SetOutputFilePath(const std::string& path) {
  StoreOrDefault(ctx_, s_.OutputFilePath, path, "SRW_OUT.TXT");
  return true;
}
bool Class_ComSetting::SetErrorFilePath(const std::string& path) {
  StoreOrDefault(ctx_, s_.ErrorFilePath, path, "SRW_ERR.TXT");
  return true;
}
bool Class_ComSetting::SetLogFilePath(const std::string& path) {
  StoreOrDefault(ctx_, s_.LogFilePath, path, "SRW_LOG.TXT");
  return true;
}
bool Class_ComSetting::SetAzzFiscFilePath(const std::string& path) {
  StoreOrDefault(ctx_, s_.AzzFiscFilePath, path, "SRW_FISC.TXT");
  return true;
}

// The table paths have no default: an empty one makes the download that needs it fail.
bool Class_ComSetting::SetDepartmentsFilePath(const std::string& path) {
  s_.DepartmentsFilePath = path;
  return true;
}
bool Class_ComSetting::SetVatsFilePath(const std::string& path) {
  s_.VatsFilePath = path;
  return true;
}
bool Class_ComSetting::SetPluFilePath(const std::string& path) {
  s_.PluFilePath = path;
  return true;
}
bool Class_ComSetting::SetPaymentsFilePath(const std::string& path) {
  s_.PaymentsFilePath = path;
  return true;
}
bool Class_ComSetting::SetOperatorsFilePath(const std::string& path) {
  s_.OperatorsFilePath = path;
  return true;
}
bool Class_ComSetting::SetFiscalDataFilePath(const std::string& path) {
  s_.FiscalDataFilePath = path;
  return true;
}
bool Class_ComSetting::SetArticlesDataFilePath(const std::string& path) {
  s_.ArticlesDataFilePath = path;
  return true;
}

bool Class_ComSetting::SetClientUSBActive(bool IsUsbOn) {
  s_.ClientUSBActive = IsUsbOn;
  return true;
}
bool Class_ComSetting::SetShowDataInEuroCent(bool InEuroCent) {
  s_.ShowDataInEuroCent = InEuroCent;
  return true;
}
bool Class_ComSetting::SetEliminaCheckDigit(bool FlagValue) {
  s_.EliminaCheckDigit = FlagValue;
  return true;
}

// Comment text, " - Rel.: ", then major.minor.0.revision: the third number is never shown.
std::string Class_ComSetting::GetDeviceVersion() {
  LibraryVersion v = ReadLibraryVersion();
  return v.comments + " - Rel.: " + std::to_string(v.major) + "." + std::to_string(v.minor) + ".0." +
         std::to_string(v.revision);
}

// Fixed answers, independent of the settings and of the connected register.
std::string Class_ComSetting::GetDeviceType() { return "Varnholt Quentra"; }
std::int16_t Class_ComSetting::GetDeviceCode() { return 3; }
// Returned as the record holds it; this object never sets it.
std::string Class_ComSetting::GetEcrMatr() { return s_.EcrMatr; }

// Leaves the table paths, LauncherDirPath, EcrType, EcrModel and the three flags as they are.
void Class_ComSetting::SetDeviceDefaults(const std::string& currLauncherDataDir) {
  // Stored first, because the five InDataDir calls below build on the new folder.
  s_.LauncherDataDir = currLauncherDataDir;
  s_.InputFilePath = InDataDir(ctx_, "SRW_DATI.TXT");
  s_.OutputFilePath = InDataDir(ctx_, "SRW_OUT.TXT");
  s_.ErrorFilePath = InDataDir(ctx_, "SRW_ERR.TXT");
  s_.LogFilePath = InDataDir(ctx_, "SRW_LOG.TXT");
  s_.AzzFiscFilePath = InDataDir(ctx_, "SRW_FISC.TXT");
  // Port 1, 9600 baud, 8 data bits, no parity, 1 stop bit: the values the thread-exit tests set by
  // hand.
  s_.ComPort = 1;
  s_.ComBaudRate = 9600;
  s_.ComParity = "N";  // a single capital letter
  s_.ComDataBit = 8;
  s_.ComStopBit = 1;
}

}  // namespace zuv::driver
