// Client threads that open lines to the register and end, some with the line still open: every
// thread ends, and the process exits. ctest's time limit is what catches a hang here, at the
// threads' ends or at the exit.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/device/connection.h"
#include "driver/device/thread_context.h"
#include "emulator/emulated_lines.h"

namespace zuv::driver::device {
namespace {

TEST(ThreadExitTest, ThreadsThatOpenedLinesEndAndLetTheProcessExit) {
  emulator::RegisterEmulatedLines();  // ctest maps port 1 to "emu:"
  std::atomic<int> opened{0}, serials{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([i, &opened, &serials] {
      DriverContext ctx = ThreadContext();
      SharedSettings& s = ctx.settings;
      s.ComBaudRate = 9600;
      s.ComParity = "N";
      s.ComDataBit = 8;
      s.ComStopBit = 1;
      if (!OpenDevice(ctx, 1)) return;
      ++opened;
      if (ReadDeviceMatr(ctx).size() == 8) ++serials;
      // Half of them leave the line open for the thread's end to close.
      if (i % 2 == 0) CloseDevice(ctx);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(opened, 6);
  EXPECT_EQ(serials, 6);
}

// The same twice over on one thread: the line of the first form closes before the next one's.
TEST(ThreadExitTest, AThreadThatUnloadsItsFormMayOpenAgain) {
  emulator::RegisterEmulatedLines();
  std::thread t([] {
    for (int round = 0; round < 2; ++round) {
      DriverContext ctx = ThreadContext();
      ctx.settings.ComBaudRate = 9600;
      ctx.settings.ComParity = "N";
      ctx.settings.ComDataBit = 8;
      ctx.settings.ComStopBit = 1;
      EXPECT_TRUE(OpenDevice(ctx, 1));
      EXPECT_EQ(ReadDeviceMatr(ctx).size(), 8u);
      UnloadThreadForm();
      ctx.settings.PortIsOpen = false;  // as the next form's loading does, before OpenDevice looks
    }
  });
  t.join();
}

}  // namespace
}  // namespace zuv::driver::device
