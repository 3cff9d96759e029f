#pragma once
// The services a run and its journals use, handed in by the program (main) or by a test.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "launcher/driver_operations.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_style.h"
#include "platform/user_messages.h"

namespace zuv::launcher {

// What the main window shows of a run. The window implements it as an observer; automatic
// mode, which shows nothing, gives a NullRunView.
class RunView {
 public:
  virtual ~RunView() = default;
  virtual void ShowMatr(const std::string& text) = 0;              // txtMatr
  virtual void ShowConnectionStatus(const std::string& text) = 0;  // txtConnectionStatus
  virtual void EnableExecute(bool enabled) = 0;                    // cmdExecute
  virtual void EnableTestConnection(bool enabled) = 0;             // cmdTestConnection
  // Lets the window process pending events so that it repaints.
  virtual void Refresh() = 0;
};

class NullRunView final : public RunView {
 public:
  void ShowMatr(const std::string&) override {}
  void ShowConnectionStatus(const std::string&) override {}
  void EnableExecute(bool) override {}
  void EnableTestConnection(bool) override {}
  void Refresh() override {}
};

struct RunEnvironment {
  platform::Files& files;
  const platform::Clock& clock;
  platform::PathStyle style;
  RunView& view;
  // The driver's objects; null when they could not be created at start-up.
  DriverOperations* driver = nullptr;
  // True once the process has been asked to stop (a signal): the run then ends through its
  // interruption path at the next step, with the register closed.
  std::function<bool()> stopRequested = [] { return false; };
  // Where the person at the machine learns of a failure the journals cannot carry (an end
  // marker that cannot be written); null: nowhere.
  platform::UserMessages* messages = nullptr;
  // Blocks the calling thread for about ms milliseconds: the wait between two attempts on a
  // file that another program holds for a moment.
  std::function<void(std::uint32_t ms)> pause = [](std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  // Also receives every line of the error journal, unstamped (the program: standard error).
  std::function<void(std::string_view text)> echoError = nullptr;
  // True while the program's window shows an automatic run: the run's status texts go to it.
  bool windowShown = false;
};

}  // namespace zuv::launcher
