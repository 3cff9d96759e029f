// Documents handed to the opener: the path reaches it as its one argument, whatever it holds,
// and an opener that cannot be started is a failure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shell.h"
#include "testing/temp_folder.h"

namespace zuv::platform {
namespace {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("ZUV_XDG_OPEN"); }
  zuv::testing::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(ShellTest, ThePathIsTheOpenersOneArgument) {
  // The opener writes its argument count and arguments into a FIFO the test reads (blocking).
  const fs::path fifo = dir_ / "args";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path opener = dir_ / "opener";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >'" << fifo.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  ::setenv("ZUV_XDG_OPEN", opener.c_str(), 1);

  const std::string path = "/tmp/a b;$(touch x) 'c' \"d\" *.pdf";
  EXPECT_TRUE(SystemShell().OpenDocument(path, WindowShow::kMaximized));
  std::ifstream in(fifo);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "1\n" + path + "\n");
  EXPECT_FALSE(fs::exists("x"));
}

TEST_F(ShellTest, AnOpenerThatCannotBeStartedIsAFailure) {
  ::setenv("ZUV_XDG_OPEN", (dir_ / "no-such-opener").c_str(), 1);
  EXPECT_FALSE(SystemShell().OpenDocument("/tmp/x.pdf", WindowShow::kNormal));
}

}  // namespace
}  // namespace zuv::platform
