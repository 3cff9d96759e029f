// The real zuvctl reaching the register: ctest maps its serial ports 1 and 2 to the emulator in
// the process (ZUVNOLVA_COM1=emu:, ZUVNOLVA_COM2=emu:); run by hand, set them the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/temp_folder.h"
#include "tools/testing/run_zuvctl.h"

namespace zuv::tools {
namespace {

namespace fs = std::filesystem;


// Runs the real zuvctl program against emulated ports and inspects its output, exit status and the
// identification file it leaves in a temporary folder.
class ZuvctlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable counts as not "emu:", so the whole fixture is skipped rather than failing.
    for (const char* name : {"ZUVNOLVA_COM1", "ZUVNOLVA_COM2"})
      if (platform::GetEnv(name).value_or("") != "emu:") GTEST_SKIP() << name << " is not \"emu:\"";
  }

  // Read in binary so the file's "\r\n" line ends are compared as written. "(missing)" stands for
  // no file at all.
  std::string IdFile() const {
    std::ifstream in(dir_ / "DLLNOLVA_ID.TXT", std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  zuv::testing::TempFolder temp_;
  // A reference into temp_, which is declared first and so is constructed before this member binds
  // to its path.
  const fs::path& dir_ = temp_.path();
};

// After CloseDevice, IsPortOpen reads False and GetDeviceStatus reads -1.
TEST_F(ZuvctlDeviceTest, OpenStatusSerialNumberClose) {
  ProgramRun run = RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "OpenDevice", "1", ":", "IsPortOpen", ":",
                           "GetDeviceStatus", ":", "ReadDeviceMatr", ":", "GetComPort", ":", "CloseDevice", ":",
                           "IsPortOpen", ":", "GetDeviceStatus"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "SetDeviceDefaults=\nOpenDevice=True\nIsPortOpen=True\nGetDeviceStatus=0\nReadDeviceMatr=99QTN012\n"
            "GetComPort=1\nCloseDevice=True\nIsPortOpen=False\nGetDeviceStatus=-1\n");
  EXPECT_EQ(run.err, "");
  // The second line appears only after a successful open, as the unusable-port test shows by
  // finding just the first line.
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|1\r\n");
}

// Port 3 is "emu+save:zuvctl_device_test_image.json" (in the working folder): an emulated
// register whose state is written back to that file when the line closes. When the write-back
// fails, the call that closes the line fails, naming the file; so does the end of zuvctl when
// the line was left open.
TEST_F(ZuvctlDeviceTest, AWriteBackThatFailsMakesTheClosingFail) {
  const fs::path image = fs::current_path() / "zuvctl_device_test_image.json";
  const fs::path blocked = fs::current_path() / "zuvctl_device_test_image.json.tmp";
  // Clears a directory left by an earlier run of this test, which would otherwise make the first
  // save fail too.
  fs::remove_all(blocked);
  std::ifstream source(ZUV_DEFAULT_IMAGE_PATH, std::ios::binary);
  ASSERT_TRUE(source) << ZUV_DEFAULT_IMAGE_PATH;
  std::ofstream(image, std::ios::binary) << source.rdbuf();

  // With the .tmp path free, the write-back at CloseDevice succeeds and the line exits 0.
  ProgramRun saved = RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "OpenDevice", "3", ":", "CloseDevice"});
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.out, "SetDeviceDefaults=\nOpenDevice=True\nCloseDevice=True\n");

  fs::create_directories(blocked);  // the temporary file of the save cannot be made
  const std::string why = "emu+save:zuvctl_device_test_image.json: the emulated register's state was not written "
                          "back: zuvctl_device_test_image.json.tmp: cannot be written\n";
  ProgramRun closed = RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "OpenDevice", "3", ":", "CloseDevice", ":",
                                 "IsPortOpen"});
  // The failed CloseDevice stops the line, so IsPortOpen is never called and printed.
  EXPECT_EQ(closed.exit_code, 1);
  EXPECT_EQ(closed.out, "SetDeviceDefaults=\nOpenDevice=True\n");
  EXPECT_EQ(closed.err, "zuvctl: CloseDevice failed: " + why);

  // Here the failure is reported only at program exit, when zuvctl closes the line left open.
  ProgramRun left_open = RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "OpenDevice", "3"});
  EXPECT_EQ(left_open.exit_code, 1);
  EXPECT_EQ(left_open.out, "SetDeviceDefaults=\nOpenDevice=True\n");
  EXPECT_EQ(left_open.err, "zuvctl: closing port 3 at exit failed: " + why);
  fs::remove_all(blocked);
  fs::remove(image);
}

// OpenDevice answering False is a result, not an error, so the exit status is 0 and the following
// calls still run.
TEST_F(ZuvctlDeviceTest, AnUnusablePortFailsAndSaysWhy) {
  ProgramRun run = RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "SetComParity", "X", ":", "OpenDevice", "2", ":",
                           "GetComPort", ":", "PortakDev1.PortOpen", ":", "PortakDev1.LastError"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Searched rather than compared, since the LastError text continues past the prefix.
  EXPECT_NE(run.out.find("OpenDevice=False\nGetComPort=1\nPortakDev1.PortOpen=False\nPortakDev1.LastError="),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("parity \"X\""), std::string::npos) << run.out;
  // The failed open added no second line to the identification file.
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\n");
}

// DevOpen goes through the host window's device object, not the driver's connection, so IsPortOpen
// stays False even with the port open. Written parameters such as Info_A and Valore print after
// their call's result.
TEST_F(ZuvctlDeviceTest, CorvixMembersOverTheDeviceObjectOfAPort) {
  ProgramRun run =
      RunZuvctl({"SetDeviceDefaults", dir_.string(), ":", "Corvix.DevOpen", "2", ":", "Corvix.ECRModel", ":",
              "Corvix.App_GetStatus", ":", "Corvix.App_Vendita", "1", "", "3", "1", "", "", "3,80", "", "", "", "", "",
              "", ":", "Corvix.App_Pagamento", "1", "1", "", "", ":", "Corvix.Preset_Read_Flags", "999", ":",
              "Corvix.Let.CallMethod", "2", ":", "Corvix.CallMethod", ":", "PortakDev1.PortNumber", ":",
              "IsPortOpen", ":", "Corvix.DevClose"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "SetDeviceDefaults=\nCorvix.DevOpen=0\nCorvix.ECRModel=QUENTRA S1\nCorvix.App_GetStatus=0\n"
            "Corvix.App_GetStatus.Info_A=00\nCorvix.App_GetStatus.Info_B=00\nCorvix.App_GetStatus.Info_C=10000000\n"
            "Corvix.App_Vendita=0\nCorvix.App_Pagamento=0\nCorvix.Preset_Read_Flags=16\n"
            "Corvix.Preset_Read_Flags.Valore=\nCorvix.Let.CallMethod=\nCorvix.CallMethod=2\n"
            "PortakDev1.PortNumber=2\nIsPortOpen=False\nCorvix.DevClose=\n");
  EXPECT_EQ(IdFile(), "(missing)");  // the driver's connection was not involved
}

// Each case fails at the listed call with exit 1, and the output holds only the lines printed
// before it. DevClose and App_SubTotale fail with no DevOpen before them. Port 7 cannot be opened,
// so GetComPort never runs. Port 2 is refused while OpenDevice holds the object on port 1.
TEST_F(ZuvctlDeviceTest, CorvixFailuresAreErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string in_error;
  };
  const Case cases[] = {
      {{"Corvix.DevClose"}, "", "zuvctl: Corvix.DevClose failed: "},
      {{"Corvix.App_SubTotale"}, "", "zuvctl: Corvix.App_SubTotale failed: "},
      {{"SetDeviceDefaults", dir_.string(), ":", "Corvix.DevOpen", "7", ":", "GetComPort"},
       "SetDeviceDefaults=\n",
       "zuvctl: Corvix.DevOpen failed: port 7 could not be opened: "},
      {{"SetDeviceDefaults", dir_.string(), ":", "OpenDevice", "1", ":", "Corvix.DevOpen", "2"},
       "SetDeviceDefaults=\nOpenDevice=True\n",
       "zuvctl: Corvix.DevOpen failed: port 2: the device object is open on port 1 (CloseDevice first)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_error);
    ProgramRun run = RunZuvctl(c.args);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.in_error), std::string::npos) << run.err;
  }
}

// The control's members are listed under CorvixCtl and the device object's views under
// frmCommControl.
TEST_F(ZuvctlDeviceTest, HelpListsTheControlsMembersAndTheDeviceObject) {
  ProgramRun run = RunZuvctl({"--help"});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\nCorvixCtl:\n  Corvix.DevOpen ComPort:Integer -> Long\n  Corvix.DevClose\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  Corvix.Let.TimeOut value:Long\n"), std::string::npos);
  EXPECT_NE(run.out.find("  Corvix.App_GetStatus -> Long; writes Info_A:String, Info_B:String, Info_C:String\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\nfrmCommControl:\n  PortakDev1.PortNumber -> Integer\n"), std::string::npos);
}

}  // namespace
}  // namespace zuv::tools
