// The system message loop of this machine and the fake one.
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fake/fake_message_loop.h"

namespace zuv::platform {
namespace {

// --- The system loop: no timing is asserted, only what runs and that waits wake up. ---

TEST(SystemMessageLoop, PostFromAnotherThreadWakesTheWait) {
  auto loop = NewSystemMessageLoop();
  std::atomic<int> ran{0};
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) loop->Post([&] { ++ran; });
  });
  // Each wait blocks for up to a minute unless a post wakes it; the test would hang if not.
  while (ran < 100) {
    loop->WaitForEvent(60000);
    loop->ProcessPending();
  }
  poster.join();
  EXPECT_EQ(ran, 100);
}

TEST(SystemMessageLoop, PostsRunInOrderAndRepostsRunLater) {
  auto loop = NewSystemMessageLoop();
  std::vector<int> order;
  loop->Post([&] {
    order.push_back(1);
    loop->Post([&] { order.push_back(3); });
  });
  loop->Post([&] { order.push_back(2); });
  loop->ProcessPending();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  // A post made by a callback may run in the same call (Windows) or the next (POSIX).
  loop->ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SystemMessageLoop, TimerTicksUntilKilledFromItsOwnCallback) {
  auto loop = NewSystemMessageLoop();
  int ticks = 0;
  MessageLoop::TimerId id = 0;
  id = loop->SetTimer(1, [&] {
    if (++ticks == 3) loop->KillTimer(id);
  });
  while (ticks < 3) {
    loop->WaitForEvent(60000);  // wakes for the timer
    loop->ProcessPending();
  }
  // Killed: a later wait is not cut short by it, so a post is what ends this one.
  loop->Post([] {});
  loop->WaitForEvent(60000);
  loop->ProcessPending();
  EXPECT_EQ(ticks, 3);
}

TEST(SystemMessageLoop, NestedProcessingInsideATimer) {
  auto loop = NewSystemMessageLoop();
  int outer = 0, posted = 0;
  platform::ScopedTimer timer(*loop, 1, [&] {
    if (outer++ > 0) return;
    loop->Post([&] { ++posted; });
    loop->ProcessPending();  // a wait inside the callback
  });
  while (outer < 2) {
    loop->WaitForEvent(60000);
    loop->ProcessPending();
  }
  EXPECT_EQ(posted, 1);
}

TEST(SystemMessageLoop, ExceptionFromACallbackLeavesTheLoopUsable) {
  auto loop = NewSystemMessageLoop();
  int ran = 0;
  loop->Post([] { throw std::runtime_error("boom"); });
  loop->Post([&] { ++ran; });
  EXPECT_THROW(loop->ProcessPending(), std::runtime_error);
  loop->ProcessPending();
  EXPECT_EQ(ran, 1);
}

TEST(CurrentMessageLoop, OnePerThreadAndOverridable) {
  MessageLoop* mine = &CurrentMessageLoop();
  EXPECT_EQ(mine, &CurrentMessageLoop());
  MessageLoop* other = nullptr;
  std::thread([&] { other = &CurrentMessageLoop(); }).join();
  EXPECT_NE(mine, other);
  FakeClock clock;
  FakeMessageLoop fake(clock);
  {
    ScopedCurrentMessageLoop scoped(fake);
    EXPECT_EQ(&CurrentMessageLoop(), &fake);
  }
  EXPECT_EQ(&CurrentMessageLoop(), mine);
}

// --- The fake loop ---

TEST(FakeMessageLoop, WaitAdvancesTheClockToTheNextEvent) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  std::uint32_t start = clock.TickCount();
  loop.WaitForEvent(500);
  EXPECT_EQ(clock.TickCount() - start, 500u);
  int ticks = 0;
  ScopedTimer timer(loop, 80, [&] { ++ticks; });
  loop.WaitForEvent(500);
  EXPECT_EQ(clock.TickCount() - start, 580u);
  loop.ProcessPending();
  EXPECT_EQ(ticks, 1);
  loop.RunAfter(10, [] {});
  loop.WaitForEvent(500);
  EXPECT_EQ(clock.TickCount() - start, 590u);
  loop.Post([] {});
  loop.WaitForEvent(500);  // something is ready: no time passes
  EXPECT_EQ(clock.TickCount() - start, 590u);
}

TEST(FakeMessageLoop, RunForRunsEverythingAtItsTime) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  std::uint32_t start = clock.TickCount();
  ScopedTimer timer(loop, 100, [&] { seen.push_back({"tick", clock.TickCount() - start}); });
  loop.RunAfter(150, [&] { seen.push_back({"b", clock.TickCount() - start}); });
  loop.RunAfter(50, [&] { seen.push_back({"a", clock.TickCount() - start}); });
  loop.RunAfter(150, [&] { seen.push_back({"c", clock.TickCount() - start}); });
  loop.RunFor(250);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                      {"a", 50}, {"tick", 100}, {"b", 150}, {"c", 150}, {"tick", 200}}));
  EXPECT_EQ(clock.TickCount() - start, 250u);
}

TEST(FakeMessageLoop, WatchRunsOncePerSignal) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  int ran = 0;
  MessageLoop::WatchId id = loop.AddWatch(7, [&] { ++ran; });
  loop.ProcessPending();
  loop.SignalHandle(7);
  loop.ProcessPending();
  loop.ProcessPending();
  EXPECT_EQ(ran, 1);
  loop.RemoveWatch(id);
  loop.SignalHandle(7);
  loop.ProcessPending();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zuv::platform
