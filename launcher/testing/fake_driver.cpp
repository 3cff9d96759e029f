/*
 * Stands in for the driver library in tests. Note records each call as "name(args)", can throw an
 * injected failure and remembers paths given to setters; Succeed then decides the call's result
 * and, when files_ is set, writes simulated download and conversion output into those paths.
 * losesLine and reopenFailures make calls drop the line and OpenDevice refuse to reopen.
 */
#include "launcher/testing/fake_driver.h"

namespace zuv::launcher::testing {
namespace {

// A successful download writes one line, its name, into the path its setter last received.
const std::map<std::string, std::string> kDownloadPathSetters = {
    {"GetDeviceFiscalData", "SetFiscalDataFilePath"},
    {"GetDeviceDepartmentFile", "SetDepartmentsFilePath"},
    {"GetDeviceVATFile", "SetVatsFilePath"},
    {"GetDevicePluFile", "SetPluFilePath"},
    {"GetDevicePaymentsFile", "SetPaymentsFilePath"},
    {"GetDeviceOperatorsFile", "SetOperatorsFilePath"},
    {"DownloadArticlesFileFromEcr", "SetArticlesDataFilePath"},
    {"DownloadPeriodicArticlesFileFromEcr", "SetArticlesDataFilePath"},
};

bool IsPathSetter(const std::string& name) {
  // The size guard keeps the suffix compare inside the string; SetPluFilePath matches,
  // SetDeviceDefaults does not.
  return name == "SetLauncherDirPath" ||
         (name.rfind("Set", 0) == 0 && name.size() > 8 && name.compare(name.size() - 8, 8, "FilePath") == 0);
}

// Every conversion of the driver (Do_SL_..._Conversion, Do_VOLA_..._Conversion) ends with
// (in, out, append).
bool IsConversion(const std::string& name) { return name.rfind("Do_", 0) == 0 && name.find("_Conversion") != std::string::npos; }

}  // namespace

// Only calls after the first ReadDeviceMatr() are kept; the marker itself is skipped, and the
// result is empty if it never occurs.
std::vector<std::string> FakeDriver::CallsAfterConnection() const {
  std::vector<std::string> out;
  bool after = false;
  for (const std::string& c : calls) {
    if (after) out.push_back(c);
    if (c == "ReadDeviceMatr()") after = true;
  }
  return out;
}

void FakeDriver::Note(const std::string& name, const std::vector<std::string>& args) {
  if (before) before(name);
  std::string text = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
  calls.push_back(text + ")");
  // The failed call is recorded before the throw, and its path, if any, is not stored.
  if (failing.count(name)) throw DriverCallFailed(name + ": failed (injected)");
  if (IsPathSetter(name) && args.size() == 1) paths_[name] = args[0];
}

bool FakeDriver::Succeed(const std::string& name, const std::vector<std::string>& args) {
  if (name == "IsPortOpen") return portOpen;
  if (name == "CloseDevice") portOpen = false;
  auto it = results.find(name);
  // A name absent from results succeeds.
  bool ok = it == results.end() || it->second;
  if (name == "OpenDevice") {
    // After a lost line each reopen fails while reopenFailures is nonzero: a positive count, say
    // 2, fails twice then succeeds; a negative one is never decremented and fails every time.
    if (ok && lineLost_ && reopenFailures != 0) {
      if (reopenFailures > 0) --reopenFailures;
      ok = false;
    }
    if (ok) lineLost_ = false;
    portOpen = portOpen || ok;
    return ok;
  }
  auto lose = losesLine.find(name);
  // Each listed call loses the line as many times as its count, closing the port and failing.
  const bool lost = lose != losesLine.end() && lose->second > 0;
  if (lost) {
    --lose->second;
    lineLost_ = true;
    portOpen = false;
    ok = false;
  }
  if (!files_) return ok;
  auto download = kDownloadPathSetters.find(name);
  // A download writes its name even when the line is lost, marked " (part)"; a last argument of
  // "1" appends instead of truncating.
  if (download != kDownloadPathSetters.end() && (ok || lost)) {
    const bool append = args.back() == "1";
    // paths_ is filled by Note, so the setter must have been called first.
    auto out = platform::ValueOrError(files_->OpenWrite(paths_[download->second],
                                 append ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate), nullptr);
    if (out) out->WriteLine(lost ? name + " (part)" : name);
  }
  if (lost) {
    auto out = platform::ValueOrError(files_->OpenWrite(paths_["SetErrorFilePath"], platform::WriteMode::kAppend), nullptr);
    if (out) out->WriteLine(name + " --> Error n.-1002");
    return false;
  }
  if (!ok) return ok;
  if (download != kDownloadPathSetters.end()) {
  } else if (IsConversion(name) && args.size() >= 3) {
    // A successful conversion writes the input's bytes, or a line "name", into out.
    const std::string& in = args[args.size() - 3];
    const std::string& out = args[args.size() - 2];
    const bool append = args.back() == "1";
    std::string& data = files_->contents[out];
    if (!append) data.clear();
    auto input = files_->contents.find(in);
    data += input != files_->contents.end() ? input->second : name + "\r\n";
  }
  return ok;
}

std::int32_t FakeDriver::NumberAnswer(const std::string& name) const {
  if (name == "GetDeviceStatus") return status;
  if (name == "GetDeviceCode") return deviceCode;
  // Fixed serial answers, the same values SerialDefaults starts with.
  if (name == "GetComPort") return 1;
  if (name == "GetComBaudRate") return 9600;
  if (name == "GetComDataBit") return 8;
  if (name == "GetComStopBit") return 1;
  return 0;
}

std::string FakeDriver::TextAnswer(const std::string& name) const {
  if (name == "ReadDeviceMatr") return matr;
  if (name == "GetDeviceVersion") return "fake 1.0";
  if (name == "GetDeviceType") return "Varnholt Quentra";
  if (name == "GetComParity") return "N";
  return {};
}

}  // namespace zuv::launcher::testing
