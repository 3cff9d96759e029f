#pragma once
// The table procedures' tests: a context of the test's own (settings, files in memory) whose
// host window reaches an emulated register with an image the test builds.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/testing/procedure_host.h"
#include "emulator/register_image.h"
#include "kit/components/testing/test_register.h"
#include "platform/message_loop.h"

namespace zuv::driver::device {

class TableFixture : public ::testing::Test {
 protected:
  TableFixture() : loop_(platform::NewSystemMessageLoop()) {
    SharedSettings& s = host_.settings;
    s.ComPort = 1;
    s.ComBaudRate = 9600;
    s.ComParity.assign(1, 'N');
    s.ComDataBit = 8;
    s.ComStopBit = 1;
    s.ErrorFilePath = "SRW_ERR.TXT";
    s.ArticlesDataFilePath = "art.txt";
    image_.departments.size = 0;
    image_.plus.size = 0;
    image_.articles.size = 100;
    image_.vat_rates.size = 4;
    image_.payments.size = 0;
  }

  // Starts the register with image_ and options, and loads the host window on it.
  void Start(emulator::ServerOptions options = {}, kit::LinkTiming timing = {}) {
    reg_ = std::make_unique<kit::testing::TestRegister>(image_, options);
    host_.Load(*loop_, reg_->Opener(0, timing));
  }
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
  testing::ProcedureHost host_;  // after the loop and the register: its form goes first
};

}  // namespace zuv::driver::device
