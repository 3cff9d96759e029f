/*
 * Test doubles for the run: FakeDriver implements every DriverOperations member by recording it as
 * text through Note, returning fixed or configurable values, and optionally writing download and
 * conversion output into MemoryFiles. RecordingView turns each RunView call into an event string.
 * Tests set results, failing, status, matr, deviceCode and before, run the code under test, then
 * compare calls or events. Path setters must come before downloads, because Download writes to the
 * path its setter last received.
 */
#pragma once
// Fakes for run tests: a driver that records every call and answers as told, writing its
// files into MemoryFiles; a view that records.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/driver_operations.h"
#include "launcher/run_environment.h"
#include "platform/fake/memory_files.h"

namespace zuv::launcher::testing {

class FakeDriver final : public DriverOperations {
 public:
  // Without MemoryFiles, downloads and conversions only record and answer; when MemoryFiles is
  // given, it must outlive the fake.
  explicit FakeDriver(platform::MemoryFiles* files = nullptr) : files_(files) {}

  // Every call as "Name(arg,arg)", Booleans as 0/1, in order.
  std::vector<std::string> calls;
  // Calls made after the connection (from the first setter or call after ReadDeviceMatr).
  std::vector<std::string> CallsAfterConnection() const;
  // Boolean results by method name; true when not listed.
  std::map<std::string, bool> results;
  // Methods whose call fails (DriverCallFailed).
  std::set<std::string> failing;
  // Returned by GetDeviceStatus as is.
  std::int16_t status = 0;
  // Returned by ReadDeviceMatr, whose call also marks where CallsAfterConnection begins.
  std::string matr = "99MEY012345";
  // Returned by GetDeviceCode unchanged.
  std::int16_t deviceCode = 3;
  // Called with the method name before each call.
  std::function<void(const std::string&)> before;

  // Setters and getters only record; they throw only when their name is in failing, and results
  // has no effect on them.
  void SetDeviceDefaults(const std::string& d) override { Note("SetDeviceDefaults", {d}); }
  std::string GetDeviceVersion() override { Note("GetDeviceVersion", {}); return "fake 1.0"; }
  std::string GetDeviceType() override { Note("GetDeviceType", {}); return "Varnholt Quentra"; }
  std::int16_t GetDeviceCode() override { Note("GetDeviceCode", {}); return deviceCode; }
  // These getters return fixed values, and the SetCom setters do not change them.
  std::int16_t GetComPort() override { Note("GetComPort", {}); return 1; }
  std::int32_t GetComBaudRate() override { Note("GetComBaudRate", {}); return 9600; }
  std::string GetComParity() override { Note("GetComParity", {}); return "N"; }
  std::int16_t GetComDataBit() override { Note("GetComDataBit", {}); return 8; }
  std::int16_t GetComStopBit() override { Note("GetComStopBit", {}); return 1; }
  void SetComBaudRate(std::int32_t v) override { Note("SetComBaudRate", {std::to_string(v)}); }
  void SetComDataBit(std::int16_t v) override { Note("SetComDataBit", {std::to_string(v)}); }
  void SetComParity(const std::string& v) override { Note("SetComParity", {v}); }
  void SetComStopBit(std::int16_t v) override { Note("SetComStopBit", {std::to_string(v)}); }
  // Booleans go through B, so SetClientUSBActive(true) is recorded as SetClientUSBActive(1).
  void SetClientUSBActive(bool v) override { Note("SetClientUSBActive", {B(v)}); }
  void SetEcrModel(const std::string& v) override { Note("SetEcrModel", {v}); }
  void SetEcrType(const std::string& v) override { Note("SetEcrType", {v}); }
  void SetShowDataInEuroCent(bool v) override { Note("SetShowDataInEuroCent", {B(v)}); }
  void SetEliminaCheckDigit(bool v) override { Note("SetEliminaCheckDigit", {B(v)}); }
  // Records under the setter's name from PathSetterName and remembers the path for later
  // downloads.
  void SetFilePath(PathSetter setter, const std::string& p) override;

  // Recorded with the port as decimal text, for example OpenDevice(1); the answer comes from
  // results.
  bool OpenDevice(std::int16_t port) override { return Call("OpenDevice", {std::to_string(port)}); }
  bool CloseDevice() override { return Call("CloseDevice", {}); }
  // Never consults results; only failing can make it throw.
  std::string ReadDeviceMatr() override { Note("ReadDeviceMatr", {}); return matr; }
  std::int16_t GetDeviceStatus() override { Note("GetDeviceStatus", {}); return status; }
  // Records both date strings as given, without checking their format.
  bool GetDeviceDGFE_forDates(const std::string& a, const std::string& b) override {
    return Call("GetDeviceDGFE_forDates", {a, b});
  }
  bool GetDeviceDGFE_forDatesNumSco(const std::string& a, const std::string& b, std::int16_t c,
                                    std::int16_t d) override {
    return Call("GetDeviceDGFE_forDatesNumSco", {a, b, std::to_string(c), std::to_string(d)});
  }
  // The append flag both chooses the write mode and appears as the recorded argument, so
  // GetDeviceFiscalData(1) appends.
  bool GetDeviceFiscalData(bool a) override { return Download("GetDeviceFiscalData", PathSetter::kFiscalDataFile, a, {B(a)}); }
  bool DoDeviceFiscalReport() override { return Call("DoDeviceFiscalReport", {}); }
  bool DoDeviceReadFiscalReport(bool p) override { return Call("DoDeviceReadFiscalReport", {B(p)}); }
  bool DoDeviceClearFileReparti(bool p) override { return Call("DoDeviceClearFileReparti", {B(p)}); }
  bool GetDeviceDepartmentFile(bool a) override { return Download("GetDeviceDepartmentFile", PathSetter::kDepartmentsFile, a, {B(a)}); }
  bool GetDeviceVATFile(bool a) override { return Download("GetDeviceVATFile", PathSetter::kVatsFile, a, {B(a)}); }
  bool GetDevicePluFile(bool a) override { return Download("GetDevicePluFile", PathSetter::kPluFile, a, {B(a)}); }
  bool GetDevicePaymentsFile(bool a) override { return Download("GetDevicePaymentsFile", PathSetter::kPaymentsFile, a, {B(a)}); }
  bool GetDeviceOperatorsFile(bool a) override { return Download("GetDeviceOperatorsFile", PathSetter::kOperatorsFile, a, {B(a)}); }
  // Records only; unlike the single-file downloads, it writes no file.
  bool GetDeviceAllData(bool d, bool s, bool a) override { return Call("GetDeviceAllData", {B(d), B(s), B(a)}); }
  bool TransmitArticlesFileToEcr(const std::string& f, const std::string& n, bool p) override {
    return Call("TransmitArticlesFileToEcr", {f, n, B(p)});
  }
  bool TransmitGenericFileToEcr(const std::string& t, const std::string& f) override {
    return Call("TransmitGenericFileToEcr", {t, f});
  }
  // Both articles downloads write to the path last given for kArticlesDataFile, so a later one
  // without append replaces the earlier line.
  bool DownloadArticlesFileFromEcr(const std::string& n, bool a) override {
    return Download("DownloadArticlesFileFromEcr", PathSetter::kArticlesDataFile, a, {n, B(a)});
  }
  bool DownloadPeriodicArticlesFileFromEcr(const std::string& n, bool a) override {
    return Download("DownloadPeriodicArticlesFileFromEcr", PathSetter::kArticlesDataFile, a, {n, B(a)});
  }
  bool Do_SL_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_SL_LoadArticles_Conversion", i, o, a, {i, o, B(a)});
  }
  // The type t is recorded but plays no part in the written output.
  bool Do_SL_LoadGeneric_Conversion(const std::string& t, const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_SL_LoadGeneric_Conversion", i, o, a, {t, i, o, B(a)});
  }
  bool Do_SL_DumpArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_SL_DumpArticles_Conversion", i, o, a, {i, o, B(a)});
  }
  bool Do_SL_DumpDepartments_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_SL_DumpDepartments_Conversion", i, o, a, {i, o, B(a)});
  }
  bool Do_SL_InternalPlu_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_SL_InternalPlu_Conversion", i, o, a, {i, o, B(a)});
  }
  bool Do_VOLA_LoadArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_VOLA_LoadArticles_Conversion", i, o, a, {i, o, B(a)});
  }
  bool Do_VOLA_DumpPeriodArticles_Conversion(const std::string& i, const std::string& o, bool a) override {
    return Convert("Do_VOLA_DumpPeriodArticles_Conversion", i, o, a, {i, o, B(a)});
  }

 private:
  static std::string B(bool v) { return v ? "1" : "0"; }
  // Runs before, records the call, then throws DriverCallFailed if the name is in failing.
  void Note(const std::string& name, const std::vector<std::string>& args);
  // Throws before consulting results when the name is in failing, so failing takes precedence over
  // results.
  bool Call(const std::string& name, const std::vector<std::string>& args);
  // A successful download writes one line "name" into the path its setter last received.
  bool Download(const std::string& name, PathSetter setter, bool append, const std::vector<std::string>& args);
  // A successful conversion writes the input's bytes, or a line "name", into out.
  bool Convert(const std::string& name, const std::string& in, const std::string& out, bool append,
               const std::vector<std::string>& args);

  // Not owned; null turns off all file output.
  platform::MemoryFiles* files_;
  // Filled by SetFilePath with one path per setter; only Download reads it.
  std::map<PathSetter, std::string> paths_;
};

// Records what the window would show, as "matr:X", "status:X", "execute:0/1", "test:0/1", "refresh".
class RecordingView final : public RunView {
 public:
  // Each override appends one event, so events keeps the order in which the run called the view,
  // for example matr:99MEY012345 then refresh.
  void ShowMatr(const std::string& t) override { events.push_back("matr:" + t); }
  void ShowConnectionStatus(const std::string& t) override { events.push_back("status:" + t); }
  void EnableExecute(bool e) override { events.push_back(std::string("execute:") + (e ? "1" : "0")); }
  void EnableTestConnection(bool e) override { events.push_back(std::string("test:") + (e ? "1" : "0")); }
  void Refresh() override { events.push_back("refresh"); }
  std::vector<std::string> events;
};

}  // namespace zuv::launcher::testing
