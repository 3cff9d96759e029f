// The driver on systems without COM: the classes of the shared library libZuv_WM_DLL.so,
// called directly. An exception escaping the library is a call that failed.
#include <exception>

#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include "launcher/driver_factory.h"

namespace zuv::launcher {
namespace {

template <typename F>
auto Guarded(const char* name, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw DriverCallFailed(std::string(name) + ": " + e.what());
  }
}

class LibraryDriver final : public DriverOperations {
 public:
  LibraryDriver() : io_(std::make_unique<driver::Class_IO>()), set_(std::make_unique<driver::Class_ComSetting>()) {}

#define ZUV_SET(name) Guarded(#name, [&] { return set_->name; })
#define ZUV_IO(name) Guarded(#name, [&] { return io_->name; })
  void SetDeviceDefaults(const std::string& d) override { ZUV_SET(SetDeviceDefaults(d)); }
  std::string GetDeviceVersion() override { return ZUV_SET(GetDeviceVersion()); }
  std::string GetDeviceType() override { return ZUV_SET(GetDeviceType()); }
  std::int16_t GetDeviceCode() override { return ZUV_SET(GetDeviceCode()); }
  std::int16_t GetComPort() override { return ZUV_SET(GetComPort()); }
  std::int32_t GetComBaudRate() override { return ZUV_SET(GetComBaudRate()); }
  std::string GetComParity() override { return ZUV_SET(GetComParity()); }
  std::int16_t GetComDataBit() override { return ZUV_SET(GetComDataBit()); }
  std::int16_t GetComStopBit() override { return ZUV_SET(GetComStopBit()); }
  void SetComBaudRate(std::int32_t v) override { ZUV_SET(SetComBaudRate(v)); }
  void SetComDataBit(std::int16_t v) override { ZUV_SET(SetComDataBit(v)); }
  void SetComParity(const std::string& v) override { ZUV_SET(SetComParity(v)); }
  void SetComStopBit(std::int16_t v) override { ZUV_SET(SetComStopBit(v)); }
  void SetClientUSBActive(bool v) override { ZUV_SET(SetClientUSBActive(v)); }
  void SetEcrModel(const std::string& v) override { ZUV_SET(SetEcrModel(v)); }
  void SetEcrType(const std::string& v) override { ZUV_SET(SetEcrType(v)); }
  void SetShowDataInEuroCent(bool v) override { ZUV_SET(SetShowDataInEuroCent(v)); }
  void SetEliminaCheckDigit(bool v) override { ZUV_SET(SetEliminaCheckDigit(v)); }
  void SetFilePath(PathSetter setter, const std::string& p) override {
    Guarded(PathSetterName(setter), [&] {
      switch (setter) {
        case PathSetter::kInputFile: return set_->SetInputFilePath(p);
        case PathSetter::kOutputFile: return set_->SetOutputFilePath(p);
        case PathSetter::kErrorFile: return set_->SetErrorFilePath(p);
        case PathSetter::kLogFile: return set_->SetLogFilePath(p);
        case PathSetter::kAzzFiscFile: return set_->SetAzzFiscFilePath(p);
        case PathSetter::kDepartmentsFile: return set_->SetDepartmentsFilePath(p);
        case PathSetter::kVatsFile: return set_->SetVatsFilePath(p);
        case PathSetter::kPluFile: return set_->SetPluFilePath(p);
        case PathSetter::kPaymentsFile: return set_->SetPaymentsFilePath(p);
        case PathSetter::kOperatorsFile: return set_->SetOperatorsFilePath(p);
        case PathSetter::kFiscalDataFile: return set_->SetFiscalDataFilePath(p);
        case PathSetter::kArticlesDataFile: return set_->SetArticlesDataFilePath(p);
        case PathSetter::kLauncherDir: return set_->SetLauncherDirPath(p);
      }
      return false;
    });
  }

  bool OpenDevice(std::int16_t port) override { return ZUV_IO(OpenDevice(port)); }
  bool CloseDevice() override { return ZUV_IO(CloseDevice()); }
  std::string ReadDeviceMatr() override { return ZUV_IO(ReadDeviceMatr()); }
  std::int16_t GetDeviceStatus() override { return ZUV_IO(GetDeviceStatus()); }
  bool GetDeviceDGFE_forDates(const std::string& a, const std::string& b) override {
    return ZUV_IO(GetDeviceDGFE_forDates(a, b));
  }
  bool GetDeviceDGFE_forDatesNumSco(const std::string& a, const std::string& b, std::int16_t c,
                                    std::int16_t d) override {
    return ZUV_IO(GetDeviceDGFE_forDatesNumSco(a, b, c, d));
  }
  bool GetDeviceFiscalData(bool a) override { return ZUV_IO(GetDeviceFiscalData(a)); }
  bool DoDeviceFiscalReport() override { return ZUV_IO(DoDeviceFiscalReport()); }
  bool DoDeviceReadFiscalReport(bool p) override { return ZUV_IO(DoDeviceReadFiscalReport(p)); }
  bool DoDeviceClearFileReparti(bool p) override { return ZUV_IO(DoDeviceClearFileReparti(p)); }
  bool GetDeviceDepartmentFile(bool a) override { return ZUV_IO(GetDeviceDepartmentFile(a)); }
  bool GetDeviceVATFile(bool a) override { return ZUV_IO(GetDeviceVATFile(a)); }
  bool GetDevicePluFile(bool a) override { return ZUV_IO(GetDevicePluFile(a)); }
  bool GetDevicePaymentsFile(bool a) override { return ZUV_IO(GetDevicePaymentsFile(a)); }
  bool GetDeviceOperatorsFile(bool a) override { return ZUV_IO(GetDeviceOperatorsFile(a)); }
  bool GetDeviceAllData(bool d, bool s, bool a) override { return ZUV_IO(GetDeviceAllData(d, s, a)); }
  bool TransmitArticlesFileToEcr(const std::string& f, const std::string& n, bool p) override {
    return ZUV_IO(TransmitArticlesFileToEcr(f, n, p));
  }
  bool TransmitGenericFileToEcr(const std::string& t, const std::string& f) override {
    return ZUV_IO(TransmitGenericFileToEcr(t, f));
  }
  bool DownloadArticlesFileFromEcr(const std::string& n, bool a) override {
    return ZUV_IO(DownloadArticlesFileFromEcr(n, a));
  }
  bool DownloadPeriodicArticlesFileFromEcr(const std::string& n, bool a) override {
    return ZUV_IO(DownloadPeriodicArticlesFileFromEcr(n, a));
  }
  bool Do_SL_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_SL_LoadArticles_Conversion(i, o, a));
  }
  bool Do_SL_LoadGeneric_Conversion(const std::string& t, const std::string& i, const std::string& o,
                                    bool a) override {
    return ZUV_IO(Do_SL_LoadGeneric_Conversion(t, i, o, a));
  }
  bool Do_SL_DumpArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_SL_DumpArticles_Conversion(i, o, a));
  }
  bool Do_SL_DumpDepartments_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_SL_DumpDepartments_Conversion(i, o, a));
  }
  bool Do_SL_InternalPlu_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_SL_InternalPlu_Conversion(i, o, a));
  }
  bool Do_VOLA_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_VOLA_LoadArticles_Conversion(i, o, a));
  }
  bool Do_VOLA_DumpPeriodArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return ZUV_IO(Do_VOLA_DumpPeriodArticles_Conversion(i, o, a));
  }
#undef ZUV_SET
#undef ZUV_IO

 private:
  std::unique_ptr<driver::Class_IO> io_;
  std::unique_ptr<driver::Class_ComSetting> set_;
};

}  // namespace

std::unique_ptr<DriverOperations> CreateDriver(std::string* error) {
  try {
    return std::make_unique<LibraryDriver>();
  } catch (const std::exception& e) {
    if (error) *error = std::string("Zuv_WM_DLL: ") + e.what();
    return nullptr;
  }
}

}  // namespace zuv::launcher
