// The GLib loop keeps the loop contract (the shared cases) and runs GLib's own sources (a
// window's events) while its caller waits.
#include "platform/posix/message_loop_glib.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/testing/message_loop_contract.h"

namespace zuv::platform {
namespace {

using testing::MessageLoopContract;
INSTANTIATE_TEST_SUITE_P(Glib, MessageLoopContract, ::testing::Values(&NewGlibMessageLoop));

TEST(GlibMessageLoop, WatchesRunOnlyInProcessPending) {
  auto loop = NewGlibMessageLoop();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int reads = 0;
  MessageLoop::WatchId watch = loop->AddWatch(fds[0], [&] {
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ++reads;
  });
  std::thread writer([&] { ASSERT_EQ(::write(fds[1], "x", 1), 1); });
  // Each wait blocks for up to a minute unless the descriptor (or another event) wakes it.
  while (reads == 0) {
    loop->WaitForEvent(60000);
    EXPECT_EQ(reads, 0);
    loop->ProcessPending();
  }
  EXPECT_EQ(reads, 1);
  writer.join();
  loop->RemoveWatch(watch);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(GlibMessageLoop, WindowEventsRunWhileTheCallerWaits) {
  auto loop = NewGlibMessageLoop();
  int events = 0;
  // A GLib source as GTK attaches them for input and redraws.
  g_timeout_add(1, +[](gpointer n) -> gboolean {
    ++*static_cast<int*>(n);
    return G_SOURCE_REMOVE;
  }, &events);
  while (events == 0) loop->WaitForEvent(60000);
  EXPECT_EQ(events, 1);

  g_idle_add(+[](gpointer n) -> gboolean {
    ++*static_cast<int*>(n);
    return G_SOURCE_REMOVE;
  }, &events);
  loop->ProcessPending();
  EXPECT_EQ(events, 2);
}

TEST(GlibMessageLoop, NestedWaitsInsideACallback) {
  auto loop = NewGlibMessageLoop();
  int inner = 0;
  loop->Post([&] {
    loop->Post([&] { ++inner; });
    while (inner == 0) {
      loop->WaitForEvent(60000);
      loop->ProcessPending();
    }
  });
  loop->ProcessPending();
  EXPECT_EQ(inner, 1);
}

}  // namespace
}  // namespace zuv::platform
