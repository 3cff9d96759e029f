/*
 * Checks CmdContainer's oldest-first order and its 99-item limit, and that Pop on an empty queue
 * and Reset both leave it empty.
 */
#include "control/cmd_container.h"

#include <gtest/gtest.h>

namespace zuv::control {
namespace {

std::string Item(int i) {
  std::string item(1, 'a');
  item.append(std::to_string(i));
  return item;
}

TEST(CmdContainer, HoldsAtMost99ItemsInArrivalOrder) {
  CmdContainer queue;
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(queue.Push(Item(i)));
  EXPECT_FALSE(queue.Push("a99"));
  EXPECT_EQ(queue.Check(), 99);
  EXPECT_EQ(queue.Pop(), "a0");
  // Popping one item frees exactly one slot, so a99 now fits and a100 does not.
  EXPECT_TRUE(queue.Push("a99"));
  EXPECT_FALSE(queue.Push("a100"));
  for (int i = 1; i <= 99; ++i) EXPECT_EQ(queue.Pop(), Item(i));
  EXPECT_EQ(queue.Check(), 0);
}

TEST(CmdContainer, PopOnEmptyAndReset) {
  CmdContainer queue;
  EXPECT_EQ(queue.Pop(), "");
  EXPECT_EQ(queue.Check(), 0);
  queue.Push("a1");
  queue.Push("b2");
  queue.Reset();
  EXPECT_EQ(queue.Check(), 0);
  EXPECT_EQ(queue.Pop(), "");
  queue.Push("a3");
  EXPECT_EQ(queue.Pop(), "a3");
}

}  // namespace
}  // namespace zuv::control
