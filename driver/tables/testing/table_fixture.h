#pragma once
// The table procedures' tests: a context of the test's own (settings, files in memory) whose
// host window reaches an emulated register with an image the test builds.
//
//   class DownloadTest : public testing::TableFixture {};
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/testing/procedure_host.h"
#include "emulator/register_image.h"
#include "kit/components/testing/test_register.h"
#include "platform/message_loop.h"

namespace zuv::driver::device::testing {

class TableFixture : public ::testing::Test {
 protected:
  TableFixture();

  // Starts the register with image_ and options, and loads the host window on it.
  void Start(emulator::ServerOptions options = {}, kit::LinkTiming timing = {});
  // The link timing of a register that stops answering: each call gives up after two tries.
  static kit::LinkTiming QuickGiveUp() {
    kit::LinkTiming timing = kit::testing::FastTiming();
    timing.max_tries = 2;
    return timing;
  }
  void StartFailing() { host_.Load(*loop_, kit::testing::TestRegister::Failing("COM1: no such port")); }

  const DriverContext& ctx() { return host_.ctx(); }
  emulator::RegisterImage Image() { return reg_->emulator().Snapshot(); }
  std::optional<std::string> File(const std::string& path) const {
    auto it = host_.files.contents.find(path);
    if (it == host_.files.contents.end()) return std::nullopt;
    return it->second;
  }

  emulator::RegisterImage image_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::unique_ptr<kit::testing::TestRegister> reg_;
  ProcedureHost host_;  // after the loop and the register: its form goes first
};

}  // namespace zuv::driver::device::testing
