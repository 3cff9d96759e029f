// The classes as a client of the shared library calls them: this program links only
// libZuv_WM_DLL, so every call below runs the library's own copy of the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include "driver/device/thread_context.h"

namespace zuv::driver {
namespace {

TEST(DriverLibraryTest, ReportsItsIdentity) {
  Class_ComSetting cs;
  EXPECT_EQ(cs.GetDeviceVersion(), "Zuv_WM_DLL versione \"Varnholt Quentra\" - Rel.: 1.0.0.2");
  EXPECT_EQ(cs.GetDeviceType(), "Varnholt Quentra");
  EXPECT_EQ(cs.GetDeviceCode(), 3);
}

TEST(DriverLibraryTest, EmptyLauncherDirPathIsTheLibraryFolder) {
  Class_ComSetting cs;
  EXPECT_TRUE(cs.SetLauncherDirPath(""));
  const std::string folder = device::ThreadContext().settings.LauncherDirPath;
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder) / "libZuv_WM_DLL.so")) << folder;
}

TEST(DriverLibraryTest, SettingsAreSharedPerThread) {
  Class_ComSetting cs;
  Class_IO io;
  cs.SetDeviceDefaults("data");
  EXPECT_EQ(Class_ComSetting().GetComPort(), 1);
  EXPECT_FALSE(io.IsPortOpen());
  std::int16_t port_elsewhere = -1;
  std::thread([&] { port_elsewhere = Class_ComSetting().GetComPort(); }).join();
  EXPECT_EQ(port_elsewhere, 0);
}

}  // namespace
}  // namespace zuv::driver
