#pragma once
// Class_IO: the register-independent operation interface of the driver. Each method runs one
// device procedure in the object's context (by default its thread's: the thread's settings and
// host window, the machine's files) and returns its result. Methods that have no device action
// in this edition do nothing and return false.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"

namespace zuv::driver {

class Class_IO {
 public:
  Class_IO();  // works in the calling thread's context (device::ThreadContext)
  // Works in ctx (tests: a context of their own). REQUIRES: what ctx refers to outlives the object.
  explicit Class_IO(device::DriverContext ctx);
  virtual ~Class_IO() = default;

  // Methods in interface order (the COM layer numbers them from 0x60030000 in this order).
  bool OpenDevice(std::int16_t ComPort);
  bool CloseDevice();
  std::string ReadDeviceMatr();
  bool IsPortOpen();
  std::int16_t GetDeviceStatus();
  bool GetDeviceDGFE_forDates(const std::string& DataI, const std::string& DataF);
  bool GetDeviceDGFE_forDatesNumSco(const std::string& DataI, const std::string& DataF,
                                    std::int16_t NumScoI, std::int16_t NumScoF);
  bool GetDeviceFiscalData(bool InAppend);
  bool DoDeviceFiscalReport();
  bool DoDeviceReadFiscalReport(bool doPrint);
  bool DoDeviceClearFileReparti(bool doPrint);
  bool DoDeviceGenericCommand(const std::string& cmd, std::string& outstr);
  bool GetDeviceDepartmentFile(bool InAppend);
  bool GetDeviceVATFile(bool InAppend);
  bool GetDevicePluFile(bool InAppend);
  bool GetDevicePaymentsFile(bool InAppend);
  bool GetDeviceOperatorsFile(bool InAppend);
  bool GetDeviceAllData(bool Dinamici, bool Statici, bool InAppend);
  // Virtual so that a COM wrapper's own public entry point is the one the other methods call.
  virtual bool SetDeviceRegKey();
  bool TransmitArticlesFileToEcr(const std::string& InputFile, const std::string& EcrNum, bool PreCancel);
  bool TransmitGenericFileToEcr(const std::string& sDataType, const std::string& sInputFile);
  bool DownloadArticlesFileFromEcr(const std::string& EcrNum, bool InAppend);
  bool Do_SL_LoadArticles_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool Do_SL_LoadGeneric_Conversion(const std::string& sDataType, const std::string& sInp,
                                    const std::string& sOut, bool InAppend);
  bool Do_SL_DumpArticles_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool Do_SL_DumpDepartments_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool Do_SL_InternalPlu_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool Do_VOLA_LoadArticles_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool Do_VOLA_DumpPeriodArticles_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend);
  bool ReceiveGenericFileFromEcr(const std::string& FileId, bool InAppend);
  bool DownloadPeriodicArticlesFileFromEcr(const std::string& EcrNum, bool InAppend);
  bool ResetAllArticlesFile(const std::string& EcrNum);

 private:
  device::DriverContext ctx_;
};

}  // namespace zuv::driver
