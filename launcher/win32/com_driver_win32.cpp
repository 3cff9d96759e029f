// The driver on Windows: Class_IO and Class_ComSetting created through COM from the registered
// Zuv_WM_DLL (in process), called early bound through their dual interfaces with every
// argument by reference. None of the driver's code is linked in. A call that returns a
// failure HRESULT throws DriverCallFailed.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "com/toolkit/text.h"
#include "launcher/driver_factory.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::launcher {
namespace {

using com::FromBstr;
using com::FromVariantBool;
using com::ToBstr;
using com::ToVariantBool;

std::string HresultText(HRESULT hr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw DriverCallFailed(std::string(what) + ": " + HresultText(hr));
}

// A string argument passed by reference; whatever the callee leaves in it is freed.
class StringArg {
 public:
  explicit StringArg(const std::string& text) : b_(ToBstr(text)) {}
  ~StringArg() { SysFreeString(b_); }
  StringArg(const StringArg&) = delete;
  StringArg& operator=(const StringArg&) = delete;
  BSTR* operator&() { return &b_; }

 private:
  BSTR b_;
};

// A string result.
class StringResult {
 public:
  ~StringResult() { SysFreeString(b_); }
  BSTR* out() { return &b_; }
  std::string text() const { return FromBstr(b_); }

 private:
  BSTR b_ = nullptr;
};

class ComDriver final : public DriverOperations {
 public:
  ComDriver(_Class_IO* io, _Class_ComSetting* set, bool uninitialize)
      : io_(io), set_(set), uninitialize_(uninitialize) {}
  ~ComDriver() override {
    set_->Release();
    io_->Release();
    if (uninitialize_) CoUninitialize();
  }

  void SetDeviceDefaults(const std::string& d) override {
    StringArg a(d);
    Check(set_->SetDeviceDefaults(&a), "SetDeviceDefaults");
  }
  std::string GetDeviceVersion() override { return String(&_Class_ComSetting::GetDeviceVersion, "GetDeviceVersion"); }
  std::string GetDeviceType() override { return String(&_Class_ComSetting::GetDeviceType, "GetDeviceType"); }
  std::int16_t GetDeviceCode() override { return Short(&_Class_ComSetting::GetDeviceCode, "GetDeviceCode"); }
  std::int16_t GetComPort() override { return Short(&_Class_ComSetting::GetComPort, "GetComPort"); }
  std::int32_t GetComBaudRate() override {
    LONG v = 0;
    Check(set_->GetComBaudRate(&v), "GetComBaudRate");
    return v;
  }
  std::string GetComParity() override { return String(&_Class_ComSetting::GetComParity, "GetComParity"); }
  std::int16_t GetComDataBit() override { return Short(&_Class_ComSetting::GetComDataBit, "GetComDataBit"); }
  std::int16_t GetComStopBit() override { return Short(&_Class_ComSetting::GetComStopBit, "GetComStopBit"); }
  void SetComBaudRate(std::int32_t v) override {
    LONG a = v;
    Check(set_->SetComBaudRate(&a), "SetComBaudRate");
  }
  void SetComDataBit(std::int16_t v) override {
    SHORT a = v;
    Check(set_->SetComDataBit(&a), "SetComDataBit");
  }
  void SetComParity(const std::string& v) override {
    StringArg a(v);
    Check(set_->SetComParity(&a), "SetComParity");
  }
  void SetComStopBit(std::int16_t v) override {
    SHORT a = v;
    Check(set_->SetComStopBit(&a), "SetComStopBit");
  }
  void SetClientUSBActive(bool v) override {
    VARIANT_BOOL a = ToVariantBool(v), r = 0;
    Check(set_->SetClientUSBActive(&a, &r), "SetClientUSBActive");
  }
  void SetEcrModel(const std::string& v) override {
    StringArg a(v);
    Check(set_->SetEcrModel(&a), "SetEcrModel");
  }
  void SetEcrType(const std::string& v) override {
    StringArg a(v);
    Check(set_->SetEcrType(&a), "SetEcrType");
  }
  void SetShowDataInEuroCent(bool v) override {
    VARIANT_BOOL a = ToVariantBool(v);
    VARIANT r;
    VariantInit(&r);
    const HRESULT hr = set_->SetShowDataInEuroCent(&a, &r);
    VariantClear(&r);
    Check(hr, "SetShowDataInEuroCent");
  }
  void SetEliminaCheckDigit(bool v) override {
    VARIANT_BOOL a = ToVariantBool(v);
    VARIANT r;
    VariantInit(&r);
    const HRESULT hr = set_->SetEliminaCheckDigit(&a, &r);
    VariantClear(&r);
    Check(hr, "SetEliminaCheckDigit");
  }
  void SetFilePath(PathSetter setter, const std::string& p) override {
    using Setter = HRESULT (STDMETHODCALLTYPE _Class_ComSetting::*)(BSTR*, VARIANT_BOOL*);
    Setter m = nullptr;
    switch (setter) {
      case PathSetter::kInputFile: m = &_Class_ComSetting::SetInputFilePath; break;
      case PathSetter::kOutputFile: m = &_Class_ComSetting::SetOutputFilePath; break;
      case PathSetter::kErrorFile: m = &_Class_ComSetting::SetErrorFilePath; break;
      case PathSetter::kLogFile: m = &_Class_ComSetting::SetLogFilePath; break;
      case PathSetter::kAzzFiscFile: m = &_Class_ComSetting::SetAzzFiscFilePath; break;
      case PathSetter::kDepartmentsFile: m = &_Class_ComSetting::SetDepartmentsFilePath; break;
      case PathSetter::kVatsFile: m = &_Class_ComSetting::SetVatsFilePath; break;
      case PathSetter::kPluFile: m = &_Class_ComSetting::SetPluFilePath; break;
      case PathSetter::kPaymentsFile: m = &_Class_ComSetting::SetPaymentsFilePath; break;
      case PathSetter::kOperatorsFile: m = &_Class_ComSetting::SetOperatorsFilePath; break;
      case PathSetter::kFiscalDataFile: m = &_Class_ComSetting::SetFiscalDataFilePath; break;
      case PathSetter::kArticlesDataFile: m = &_Class_ComSetting::SetArticlesDataFilePath; break;
      case PathSetter::kLauncherDir: m = &_Class_ComSetting::SetLauncherDirPath; break;
    }
    StringArg a(p);
    VARIANT_BOOL r = 0;
    Check((set_->*m)(&a, &r), PathSetterName(setter));
  }

  bool OpenDevice(std::int16_t port) override {
    SHORT a = port;
    VARIANT_BOOL r = 0;
    Check(io_->OpenDevice(&a, &r), "OpenDevice");
    return FromVariantBool(r);
  }
  bool CloseDevice() override { return Bool(io_->CloseDevice(Out()), "CloseDevice"); }
  std::string ReadDeviceMatr() override {
    StringResult r;
    Check(io_->ReadDeviceMatr(r.out()), "ReadDeviceMatr");
    return r.text();
  }
  std::int16_t GetDeviceStatus() override {
    SHORT v = 0;
    Check(io_->GetDeviceStatus(&v), "GetDeviceStatus");
    return v;
  }
  bool GetDeviceDGFE_forDates(const std::string& a, const std::string& b) override {
    StringArg x(a), y(b);
    return Bool(io_->GetDeviceDGFE_forDates(&x, &y, Out()), "GetDeviceDGFE_forDates");
  }
  bool GetDeviceDGFE_forDatesNumSco(const std::string& a, const std::string& b, std::int16_t c,
                                    std::int16_t d) override {
    StringArg x(a), y(b);
    SHORT first = c, last = d;
    return Bool(io_->GetDeviceDGFE_forDatesNumSco(&x, &y, &first, &last, Out()), "GetDeviceDGFE_forDatesNumSco");
  }
  bool GetDeviceFiscalData(bool a) override { return Flag(&_Class_IO::GetDeviceFiscalData, a, "GetDeviceFiscalData"); }
  bool DoDeviceFiscalReport() override { return Bool(io_->DoDeviceFiscalReport(Out()), "DoDeviceFiscalReport"); }
  bool DoDeviceReadFiscalReport(bool p) override {
    return Flag(&_Class_IO::DoDeviceReadFiscalReport, p, "DoDeviceReadFiscalReport");
  }
  bool DoDeviceClearFileReparti(bool p) override {
    return Flag(&_Class_IO::DoDeviceClearFileReparti, p, "DoDeviceClearFileReparti");
  }
  bool GetDeviceDepartmentFile(bool a) override {
    return Flag(&_Class_IO::GetDeviceDepartmentFile, a, "GetDeviceDepartmentFile");
  }
  bool GetDeviceVATFile(bool a) override { return Flag(&_Class_IO::GetDeviceVATFile, a, "GetDeviceVATFile"); }
  bool GetDevicePluFile(bool a) override { return Flag(&_Class_IO::GetDevicePluFile, a, "GetDevicePluFile"); }
  bool GetDevicePaymentsFile(bool a) override {
    return Flag(&_Class_IO::GetDevicePaymentsFile, a, "GetDevicePaymentsFile");
  }
  bool GetDeviceOperatorsFile(bool a) override {
    return Flag(&_Class_IO::GetDeviceOperatorsFile, a, "GetDeviceOperatorsFile");
  }
  bool GetDeviceAllData(bool d, bool s, bool a) override {
    VARIANT_BOOL x = ToVariantBool(d), y = ToVariantBool(s), z = ToVariantBool(a);
    return Bool(io_->GetDeviceAllData(&x, &y, &z, Out()), "GetDeviceAllData");
  }
  bool TransmitArticlesFileToEcr(const std::string& f, const std::string& n, bool p) override {
    StringArg x(f), y(n);
    VARIANT_BOOL z = ToVariantBool(p);
    return Bool(io_->TransmitArticlesFileToEcr(&x, &y, &z, Out()), "TransmitArticlesFileToEcr");
  }
  bool TransmitGenericFileToEcr(const std::string& t, const std::string& f) override {
    StringArg x(t), y(f);
    return Bool(io_->TransmitGenericFileToEcr(&x, &y, Out()), "TransmitGenericFileToEcr");
  }
  bool DownloadArticlesFileFromEcr(const std::string& n, bool a) override {
    StringArg x(n);
    VARIANT_BOOL y = ToVariantBool(a);
    return Bool(io_->DownloadArticlesFileFromEcr(&x, &y, Out()), "DownloadArticlesFileFromEcr");
  }
  bool DownloadPeriodicArticlesFileFromEcr(const std::string& n, bool a) override {
    StringArg x(n);
    VARIANT_BOOL y = ToVariantBool(a);
    return Bool(io_->DownloadPeriodicArticlesFileFromEcr(&x, &y, Out()), "DownloadPeriodicArticlesFileFromEcr");
  }
  bool Do_SL_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_SL_LoadArticles_Conversion, i, o, a, "Do_SL_LoadArticles_Conversion");
  }
  bool Do_SL_LoadGeneric_Conversion(const std::string& t, const std::string& i, const std::string& o,
                                    bool a) override {
    StringArg w(t), x(i), y(o);
    VARIANT_BOOL z = ToVariantBool(a);
    return Bool(io_->Do_SL_LoadGeneric_Conversion(&w, &x, &y, &z, Out()), "Do_SL_LoadGeneric_Conversion");
  }
  bool Do_SL_DumpArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_SL_DumpArticles_Conversion, i, o, a, "Do_SL_DumpArticles_Conversion");
  }
  bool Do_SL_DumpDepartments_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_SL_DumpDepartments_Conversion, i, o, a, "Do_SL_DumpDepartments_Conversion");
  }
  bool Do_SL_InternalPlu_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_SL_InternalPlu_Conversion, i, o, a, "Do_SL_InternalPlu_Conversion");
  }
  bool Do_VOLA_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_VOLA_LoadArticles_Conversion, i, o, a, "Do_VOLA_LoadArticles_Conversion");
  }
  bool Do_VOLA_DumpPeriodArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert(&_Class_IO::Do_VOLA_DumpPeriodArticles_Conversion, i, o, a,
                   "Do_VOLA_DumpPeriodArticles_Conversion");
  }

 private:
  VARIANT_BOOL* Out() {
    result_ = VARIANT_FALSE;
    return &result_;
  }
  bool Bool(HRESULT hr, const char* what) {
    Check(hr, what);
    return FromVariantBool(result_);
  }
  std::string String(HRESULT (STDMETHODCALLTYPE _Class_ComSetting::*m)(BSTR*), const char* what) {
    StringResult r;
    Check((set_->*m)(r.out()), what);
    return r.text();
  }
  std::int16_t Short(HRESULT (STDMETHODCALLTYPE _Class_ComSetting::*m)(SHORT*), const char* what) {
    SHORT v = 0;
    Check((set_->*m)(&v), what);
    return v;
  }
  bool Flag(HRESULT (STDMETHODCALLTYPE _Class_IO::*m)(VARIANT_BOOL*, VARIANT_BOOL*), bool value, const char* what) {
    VARIANT_BOOL a = ToVariantBool(value);
    return Bool((io_->*m)(&a, Out()), what);
  }
  bool Convert(HRESULT (STDMETHODCALLTYPE _Class_IO::*m)(BSTR*, BSTR*, VARIANT_BOOL*, VARIANT_BOOL*),
               const std::string& in, const std::string& out, bool append, const char* what) {
    StringArg x(in), y(out);
    VARIANT_BOOL z = ToVariantBool(append);
    return Bool((io_->*m)(&x, &y, &z, Out()), what);
  }

  _Class_IO* io_;
  _Class_ComSetting* set_;
  bool uninitialize_;
  VARIANT_BOOL result_ = VARIANT_FALSE;
};

}  // namespace

std::unique_ptr<DriverOperations> CreateDriver(std::string* error) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool uninitialize = SUCCEEDED(init);
  _Class_IO* io = nullptr;
  _Class_ComSetting* set = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Class_IO, nullptr, CLSCTX_INPROC_SERVER, IID__Class_IO,
                                reinterpret_cast<void**>(&io));
  const char* what = "Zuv_WM_DLL.Class_IO";
  if (SUCCEEDED(hr)) {
    what = "Zuv_WM_DLL.Class_ComSetting";
    hr = CoCreateInstance(CLSID_Class_ComSetting, nullptr, CLSCTX_INPROC_SERVER, IID__Class_ComSetting,
                          reinterpret_cast<void**>(&set));
  }
  if (FAILED(hr)) {
    if (io) io->Release();
    if (uninitialize) CoUninitialize();
    if (error) *error = std::string(what) + ": cannot be created (" + HresultText(hr) + ")";
    return nullptr;
  }
  return std::make_unique<ComDriver>(io, set, uninitialize);
}

}  // namespace zuv::launcher
