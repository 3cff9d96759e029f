// The system message loop of this machine and the fake one.
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/fake/fake_message_loop.h"
#include "platform/testing/message_loop_contract.h"

namespace zuv::platform {
namespace {

using testing::MessageLoopContract;
INSTANTIATE_TEST_SUITE_P(System, MessageLoopContract, ::testing::Values(&NewSystemMessageLoop));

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

// A thread that posts what it worked out: the settle step waits for it, so the wait ends for
// its post without time passing; once nothing is in hand, time passes as usual.
TEST(FakeMessageLoop, TimePassesOnlyAfterTheSettleStepFoundNothingPosted) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  std::promise<void> asked;
  std::thread helper;
  int settled = 0;
  loop.SetSettle([&] {
    ++settled;
    if (!helper.joinable()) return;
    asked.set_value();  // the helper works only once the loop waits, as a line's thread may
    helper.join();
  });
  const std::uint32_t start = clock.TickCount();
  int answers = 0;
  helper = std::thread([&loop, &answers, go = asked.get_future()] {
    go.wait();
    loop.Post([&] { ++answers; });
  });
  loop.WaitForEvent(5000);
  EXPECT_EQ(clock.TickCount() - start, 0u);
  loop.ProcessPending();
  EXPECT_EQ(answers, 1);
  loop.WaitForEvent(5000);
  EXPECT_EQ(clock.TickCount() - start, 5000u);
  EXPECT_EQ(settled, 2);
  loop.Post([] {});
  loop.WaitForEvent(5000);  // ready at once: no settle step
  EXPECT_EQ(settled, 2);
  loop.SetSettle(nullptr);
  loop.ProcessPending();
  loop.WaitForEvent(100);
  EXPECT_EQ(clock.TickCount() - start, 5100u);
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
