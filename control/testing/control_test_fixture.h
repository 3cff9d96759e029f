#pragma once
// A CorvixCtl on a fake message loop with a scripted device object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/corvix_ctl.h"
#include "control/testing/fake_device.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::control::testing {

class ControlTest : public ::testing::Test {
 protected:
  ControlTest() : loop(clock), device(std::make_shared<FakeDevice>(loop)), ctl(loop) {}

  // Binds the control; the register answers both identification requests with code 0.
  void Open() {
    device->replies.push_back(Answer(Fields({"0", "", "QX-200"})));
    device->replies.push_back(Answer(Fields({"0", "2.31"})));
    ASSERT_EQ(ctl.DevOpen(device), 0);
    device->sent.clear();
    device->attempted.clear();
  }

  platform::FakeClock clock;
  platform::FakeMessageLoop loop;
  std::shared_ptr<FakeDevice> device;
  CorvixCtl ctl;
};

}  // namespace zuv::control::testing
