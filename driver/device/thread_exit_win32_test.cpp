// A thread the process did not start with std::thread (a COM client's thread, made with
// CreateThread) that opens a line and ends with it open: its per-thread objects go from the
// loader's thread-detach notification, under the loader lock, where waiting for the line's
// thread would never return. The thread must end, and the process exit, all the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "driver/device/connection.h"
#include "driver/device/thread_context.h"
#include "emulator/emulated_lines.h"

namespace zuv::driver::device {
namespace {

std::atomic<int> serials{0};

DWORD WINAPI OpenAndLeaveOpen(void*) {
  DriverContext ctx = ThreadContext();
  ctx.settings.ComBaudRate = 9600;
  ctx.settings.ComParity = "N";
  ctx.settings.ComDataBit = 8;
  ctx.settings.ComStopBit = 1;
  if (OpenDevice(ctx, 1) && ReadDeviceMatr(ctx).size() == 8) ++serials;
  return 0;
}

TEST(ForeignThreadExitTest, AThreadOfTheSystemThatEndsWithItsLineOpenEnds) {
  emulator::RegisterEmulatedLines();  // ctest maps port 1 to "emu:"
  HANDLE threads[3];
  for (HANDLE& thread : threads) {
    thread = ::CreateThread(nullptr, 0, &OpenAndLeaveOpen, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
  }
  // Far beyond what ending takes; a thread that cannot end never gets there.
  EXPECT_EQ(::WaitForMultipleObjects(3, threads, TRUE, 60000), WAIT_OBJECT_0);
  for (HANDLE thread : threads) ::CloseHandle(thread);
  EXPECT_EQ(serials, 3);
}

}  // namespace
}  // namespace zuv::driver::device
