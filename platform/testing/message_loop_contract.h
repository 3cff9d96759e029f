#pragma once
// The contract every real MessageLoop keeps (platform/message_loop.h), as value-parameterized
// tests over the loop's factory. A test file instantiates them for its loop:
//
//   INSTANTIATE_TEST_SUITE_P(System, MessageLoopContract, ::testing::Values(&NewSystemMessageLoop));
//
// No timing is asserted, only what runs and that waits wake up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/message_loop.h"

namespace zuv::platform::testing {

using LoopFactory = std::unique_ptr<MessageLoop> (*)();

class MessageLoopContract : public ::testing::TestWithParam<LoopFactory> {};

TEST_P(MessageLoopContract, PostFromAnotherThreadWakesTheWait) {
  auto loop = GetParam()();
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

TEST_P(MessageLoopContract, PostsRunInOrderAndRepostsRunLater) {
  auto loop = GetParam()();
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

TEST_P(MessageLoopContract, TimerTicksUntilKilledFromItsOwnCallback) {
  auto loop = GetParam()();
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

TEST_P(MessageLoopContract, NestedProcessingInsideATimer) {
  auto loop = GetParam()();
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

TEST_P(MessageLoopContract, ExceptionFromACallbackLeavesTheLoopUsable) {
  auto loop = GetParam()();
  int ran = 0;
  loop->Post([] { throw std::runtime_error("boom"); });
  loop->Post([&] { ++ran; });
  EXPECT_THROW(loop->ProcessPending(), std::runtime_error);
  loop->ProcessPending();
  EXPECT_EQ(ran, 1);
}

}  // namespace zuv::platform::testing
