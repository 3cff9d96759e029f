// Watched descriptors of the POSIX message loop.
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/message_loop.h"

namespace zuv::platform {
namespace {

TEST(PosixMessageLoop, ReadableDescriptorWakesTheWaitAndRunsItsWatch) {
  auto loop = NewSystemMessageLoop();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  MessageLoop::WatchId id = loop->AddWatch(fds[0], [&] {
    char buffer[16];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  });
  loop->ProcessPending();
  EXPECT_EQ(got, "");  // nothing to read yet: the watch does not run
  std::thread writer([&] { ASSERT_EQ(::write(fds[1], "abc", 3), 3); });
  while (got.size() < 3) {
    loop->WaitForEvent(60000);  // only the data ends this wait
    loop->ProcessPending();
  }
  writer.join();
  EXPECT_EQ(got, "abc");
  loop->RemoveWatch(id);
  ASSERT_EQ(::write(fds[1], "d", 1), 1);
  loop->ProcessPending();
  EXPECT_EQ(got, "abc");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace zuv::platform
