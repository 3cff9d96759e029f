/*
 * Implements the fake driver's bookkeeping: every override goes through Note, which records the
 * call and may throw. Call then looks up the Boolean answer, and Download or Convert add file
 * output in MemoryFiles.
 */
#include "launcher/fake_driver.h"

namespace zuv::launcher::testing {

// Leaves out ReadDeviceMatr() itself and is empty when it was never called; a second
// ReadDeviceMatr() is kept in the list.
std::vector<std::string> FakeDriver::CallsAfterConnection() const {
  std::vector<std::string> out;
  bool after = false;
  for (const std::string& c : calls) {
    if (after) out.push_back(c);
    if (c == "ReadDeviceMatr()") after = true;
  }
  return out;
}

// The call is recorded before the injected failure throws, so a failing method still shows in
// calls, for example OpenDevice(1).
void FakeDriver::Note(const std::string& name, const std::vector<std::string>& args) {
  if (before) before(name);
  std::string text = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
  calls.push_back(text + ")");
  if (failing.count(name)) throw DriverCallFailed(name + ": failed (injected)");
}

bool FakeDriver::Call(const std::string& name, const std::vector<std::string>& args) {
  Note(name, args);
  auto it = results.find(name);
  return it == results.end() || it->second;
}

void FakeDriver::SetFilePath(PathSetter setter, const std::string& p) {
  Note(PathSetterName(setter), {p});
  paths_[setter] = p;
}

// A setter that was never called gives an empty path, because operator[] inserts one.
bool FakeDriver::Download(const std::string& name, PathSetter setter, bool append,
                          const std::vector<std::string>& args) {
  const bool ok = Call(name, args);
  if (ok && files_) {
    auto out = files_->OpenWrite(paths_[setter], append ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate,
                                 nullptr);
    if (out) out->WriteLine(name);
  }
  return ok;
}

bool FakeDriver::Convert(const std::string& name, const std::string& in, const std::string& out, bool append,
                         const std::vector<std::string>& args) {
  const bool ok = Call(name, args);
  if (ok && files_) {
    // Creates the out entry when it is missing; a missing input adds the line name followed by
    // CRLF.
    std::string& data = files_->contents[out];
    if (!append) data.clear();
    auto it = files_->contents.find(in);
    data += it != files_->contents.end() ? it->second : name + "\r\n";
  }
  return ok;
}

}  // namespace zuv::launcher::testing
