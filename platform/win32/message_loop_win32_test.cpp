// Watched handles and window messages of the Windows message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/message_loop.h"

namespace zuv::platform {
namespace {

// An auto-reset event is the case the loop must handle specially: MsgWaitForMultipleObjectsEx
// clears its signal when it wakes, so the watch can run only if the wait remembered which handle
// fired.
TEST(WindowsMessageLoop, SignalledHandleWakesTheWaitAndRunsItsWatch) {
  auto loop = NewSystemMessageLoop();
  HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
  ASSERT_NE(event, nullptr);
  int ran = 0;
  MessageLoop::WatchId id = loop->AddWatch(reinterpret_cast<MessageLoop::IoHandle>(event), [&] { ++ran; });
  // Nothing is signalled yet, so the check in ProcessPending finds the event unset and the watch
  // must not run.
  loop->ProcessPending();
  EXPECT_EQ(ran, 0);
  std::thread setter([&] { ::SetEvent(event); });
  // The wait may also return for a window message or a time-out before the other thread sets the
  // event, so it keeps waiting and pumping until the watch has run.
  while (ran == 0) {
    loop->WaitForEvent(60000);
    loop->ProcessPending();
  }
  setter.join();
  // The remembered ids are cleared by the pass that used them, so this extra pass finds nothing
  // and the watch must not run a second time.
  loop->ProcessPending();
  EXPECT_EQ(ran, 1);  // testing the auto-reset event consumed the signal
  // Once the watch is removed, a new signal on the same event must no longer reach its callback.
  loop->RemoveWatch(id);
  ::SetEvent(event);
  loop->ProcessPending();
  EXPECT_EQ(ran, 1);
  ::CloseHandle(event);
}

// ProcessPending takes WM_QUIT off the queue, so it must post it again with the same exit code
// rather than drop it, and still run the post queued before it.
TEST(WindowsMessageLoop, ThreadMessagesAreDispatchedAndQuitIsLeftAlone) {
  auto loop = NewSystemMessageLoop();
  int ran = 0;
  loop->Post([&] { ++ran; });
  ::PostQuitMessage(3);
  loop->ProcessPending();
  EXPECT_EQ(ran, 1);
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace zuv::platform
