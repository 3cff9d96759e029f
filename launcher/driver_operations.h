#pragma once
// DriverOperations: what the launcher asks of the driver library, one method per call of
// Class_ComSetting and Class_IO that the launcher makes. The program creates one at start-up
// over the library's objects (the shared library's classes on Linux, the registered COM
// objects on Windows) and hands it to start-up and the run; tests give a fake.
//
// Results are the driver's own: a Boolean success, a 16-bit status, a possibly empty serial
// number. A call that cannot be made at all (a COM call that returns a failure, an error that
// escapes the library) throws DriverCallFailed; the run reads that as the failure of its step.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zuv::launcher {

class DriverCallFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The setters of Class_ComSetting that take one file path, named by the field they set.
enum class PathSetter {
  kInputFile,        // SetInputFilePath
  kOutputFile,       // SetOutputFilePath
  kErrorFile,        // SetErrorFilePath
  kLogFile,          // SetLogFilePath
  kAzzFiscFile,      // SetAzzFiscFilePath
  kDepartmentsFile,  // SetDepartmentsFilePath
  kVatsFile,         // SetVatsFilePath
  kPluFile,          // SetPluFilePath
  kPaymentsFile,     // SetPaymentsFilePath
  kOperatorsFile,    // SetOperatorsFilePath
  kFiscalDataFile,   // SetFiscalDataFilePath
  kArticlesDataFile, // SetArticlesDataFilePath
  kLauncherDir,      // SetLauncherDirPath
};

// The setter's name as the driver's interface spells it ("SetVatsFilePath").
const char* PathSetterName(PathSetter setter);

class DriverOperations {
 public:
  virtual ~DriverOperations() = default;

  // Class_ComSetting.
  virtual void SetDeviceDefaults(const std::string& dataDir) = 0;
  virtual std::string GetDeviceVersion() = 0;
  virtual std::string GetDeviceType() = 0;
  virtual std::int16_t GetDeviceCode() = 0;
  virtual std::int16_t GetComPort() = 0;
  virtual std::int32_t GetComBaudRate() = 0;
  virtual std::string GetComParity() = 0;
  virtual std::int16_t GetComDataBit() = 0;
  virtual std::int16_t GetComStopBit() = 0;
  virtual void SetComBaudRate(std::int32_t baud) = 0;
  virtual void SetComDataBit(std::int16_t bits) = 0;
  virtual void SetComParity(const std::string& parity) = 0;
  virtual void SetComStopBit(std::int16_t bits) = 0;
  virtual void SetClientUSBActive(bool usb) = 0;
  virtual void SetEcrModel(const std::string& model) = 0;
  virtual void SetEcrType(const std::string& type) = 0;
  virtual void SetShowDataInEuroCent(bool on) = 0;
  virtual void SetEliminaCheckDigit(bool on) = 0;
  virtual void SetFilePath(PathSetter setter, const std::string& path) = 0;

  // Class_IO.
  virtual bool OpenDevice(std::int16_t port) = 0;
  virtual bool CloseDevice() = 0;
  virtual std::string ReadDeviceMatr() = 0;
  virtual std::int16_t GetDeviceStatus() = 0;
  virtual bool GetDeviceDGFE_forDates(const std::string& first, const std::string& last) = 0;
  virtual bool GetDeviceDGFE_forDatesNumSco(const std::string& first, const std::string& last,
                                            std::int16_t firstReceipt, std::int16_t lastReceipt) = 0;
  virtual bool GetDeviceFiscalData(bool append) = 0;
  virtual bool DoDeviceFiscalReport() = 0;
  virtual bool DoDeviceReadFiscalReport(bool doPrint) = 0;
  virtual bool DoDeviceClearFileReparti(bool doPrint) = 0;
  virtual bool GetDeviceDepartmentFile(bool append) = 0;
  virtual bool GetDeviceVATFile(bool append) = 0;
  virtual bool GetDevicePluFile(bool append) = 0;
  virtual bool GetDevicePaymentsFile(bool append) = 0;
  virtual bool GetDeviceOperatorsFile(bool append) = 0;
  virtual bool GetDeviceAllData(bool dynamic, bool statics, bool append) = 0;
  virtual bool TransmitArticlesFileToEcr(const std::string& file, const std::string& ecrNum,
                                         bool preCancel) = 0;
  virtual bool TransmitGenericFileToEcr(const std::string& dataType, const std::string& file) = 0;
  virtual bool DownloadArticlesFileFromEcr(const std::string& ecrNum, bool append) = 0;
  virtual bool DownloadPeriodicArticlesFileFromEcr(const std::string& ecrNum, bool append) = 0;
  virtual bool Do_SL_LoadArticles_Conversion(const std::string& in, const std::string& out, bool append) = 0;
  virtual bool Do_SL_LoadGeneric_Conversion(const std::string& dataType, const std::string& in,
                                            const std::string& out, bool append) = 0;
  virtual bool Do_SL_DumpArticles_Conversion(const std::string& in, const std::string& out, bool append) = 0;
  virtual bool Do_SL_DumpDepartments_Conversion(const std::string& in, const std::string& out, bool append) = 0;
  virtual bool Do_SL_InternalPlu_Conversion(const std::string& in, const std::string& out, bool append) = 0;
  virtual bool Do_VOLA_LoadArticles_Conversion(const std::string& in, const std::string& out, bool append) = 0;
  virtual bool Do_VOLA_DumpPeriodArticles_Conversion(const std::string& in, const std::string& out,
                                                     bool append) = 0;
};

}  // namespace zuv::launcher
