#pragma once
// Fakes for run tests: a driver that records every call and answers as told, writing its
// files into MemoryFiles; a view that records. The driver has one method per member row
// (driver/interface/members.h).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "launcher/driver_operations.h"
#include "launcher/run_environment.h"
#include "platform/fake/memory_files.h"

namespace zuv::launcher::testing {

class FakeDriver final : public DriverOperations {
 public:
  explicit FakeDriver(platform::MemoryFiles* files = nullptr) : files_(files) {}

  // Every call as "Name(arg,arg)", Booleans as 0/1, in order.
  std::vector<std::string> calls;
  // Calls made after the connection (from the first setter or call after ReadDeviceMatr).
  std::vector<std::string> CallsAfterConnection() const;
  // Boolean results by method name; true when not listed.
  std::map<std::string, bool> results;
  // Methods whose call fails (DriverCallFailed).
  std::set<std::string> failing;
  std::int16_t status = 0;
  std::string matr = "99MEY012345";
  std::int16_t deviceCode = 3;
  // Called with the method name before each call.
  std::function<void(const std::string&)> before;

  // A lost line: each call of a method named here, while its count lasts, loses the line and
  // returns false. A download so failing first writes the line "<name> (part)" into its file
  // (appending or not, as asked), and every such call appends "<name> --> Error n.-1002" to the
  // error file, as the driver does for records it could not send.
  std::map<std::string, int> losesLine;
  // OpenDevice calls that fail once the line was lost, before it opens again (-1: never).
  int reopenFailures = 0;
  // IsPortOpen: set by OpenDevice, cleared by CloseDevice and by a lost line.
  bool portOpen = false;

#define ZUV_FAKE_CALL(name, id, kind, result, params)                              \
  result name(ZUV_MEMBER_PARAMETERS(params)) override {                          \
    return Answer<result>(#name, Text(ZUV_MEMBER_ARGUMENTS(params)));   \
  }
  ZUV_CLASS_COMSETTING_MEMBERS(ZUV_FAKE_CALL)
  ZUV_CLASS_IO_MEMBERS(ZUV_FAKE_CALL)
#undef ZUV_FAKE_CALL

 private:
  // The arguments of a call as recorded.
  template <class... A>
  static std::vector<std::string> Text(const A&... args) {
    return {Text1(args)...};
  }
  static std::string Text1(const std::string& v) { return v; }
  static std::string Text1(bool v) { return v ? "1" : "0"; }
  static std::string Text1(std::int16_t v) { return std::to_string(v); }
  static std::string Text1(std::int32_t v) { return std::to_string(v); }

  // Records the call (and fails it when told), then answers: a Boolean from results, a
  // number or text from NumberAnswer / TextAnswer; downloads and conversions write their
  // files when they succeed.
  template <class R>
  R Answer(const std::string& name, const std::vector<std::string>& args) {
    Note(name, args);
    if constexpr (std::is_same_v<R, bool>) {
      return Succeed(name, args);
    } else if constexpr (std::is_same_v<R, std::string>) {
      return TextAnswer(name);
    } else if constexpr (!std::is_void_v<R>) {
      return static_cast<R>(NumberAnswer(name));
    }
  }
  void Note(const std::string& name, const std::vector<std::string>& args);
  bool Succeed(const std::string& name, const std::vector<std::string>& args);
  std::int32_t NumberAnswer(const std::string& name) const;
  std::string TextAnswer(const std::string& name) const;

  platform::MemoryFiles* files_;
  bool lineLost_ = false;  // since the last lost line, until OpenDevice succeeds
  std::map<std::string, std::string> paths_;  // by path setter name, the last path it received
};

// Records what the window would show, as "matr:X", "status:X", "execute:0/1", "test:0/1", "refresh".
class RecordingView final : public RunView {
 public:
  void ShowMatr(const std::string& t) override { events.push_back("matr:" + t); }
  void ShowConnectionStatus(const std::string& t) override { events.push_back("status:" + t); }
  void EnableExecute(bool e) override { events.push_back(std::string("execute:") + (e ? "1" : "0")); }
  void EnableTestConnection(bool e) override { events.push_back(std::string("test:") + (e ? "1" : "0")); }
  void Refresh() override { events.push_back("refresh"); }
  std::vector<std::string> events;
};

}  // namespace zuv::launcher::testing
