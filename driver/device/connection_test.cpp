// The connection procedures and Class_IO's connection methods against the emulated register:
// programming the line (serial and USB), the two open attempts, the identification file, the
// serial-number read and the status check.
#include "driver/device/connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include "driver/interface/shared_settings.h"
#include "kit/components/testing/test_register.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::driver::device {
namespace {

namespace fs = std::filesystem;
using kit::testing::DefaultImage;
using kit::testing::TestRegister;

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() : loop_(platform::NewSystemMessageLoop()) {}

  void SetUp() override {
    SetCommControl(nullptr);
    ThreadSharedSettings() = SharedSettings{};
    dir_ = fs::temp_directory_path() /
           ("zuv_connection_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Class_ComSetting().SetDeviceDefaults(dir_.string());
  }
  void TearDown() override {
    SetCommControl(nullptr);
    ThreadSharedSettings() = SharedSettings{};
    fs::remove_all(dir_);
  }

  SharedSettings& s() { return ThreadSharedSettings(); }

  // The thread's form, its device object reaching lines through opener, with the control
  // linked in (the registered one is the COM tests' business).
  void Host(kit::LineOpener opener, platform::MessageLoop* loop = nullptr,
            ApplicationControlFactory make_control = NewLinkedControl) {
    SetCommControl(
        std::make_unique<frmCommControl>(s(), loop ? *loop : *loop_, std::move(opener), std::move(make_control)));
  }

  // The identification file's bytes, or "(missing)".
  std::string IdFile() const {
    std::ifstream in(dir_ / kIdentificationFileName, std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<platform::MessageLoop> loop_;
  fs::path dir_;
};

TEST(EcrUsbCodeTest, EveryAcceptedFormAndNothingElse) {
  struct Case {
    const char* model;
    const char* code;
  };
  const Case cases[] = {
      {"QUENTRA S1", "0028"}, {"QUENTRAS1", "0028"},  {"QUENTRA_S1", "0028"}, {"QUENTRA S2", "0026"},
      {"QUENTRAS2", "0026"},  {"QUENTRA_S2", "0026"}, {"QUENTRA S3", "001F"}, {"QUENTRAS3", "001F"},
      {"QUENTRA_S3", "001F"}, {"QUENTRA S4", "0025"}, {"QUENTRAS4", "0025"},  {"QUENTRA_S4", "0025"},
      {"QUENTRA SX", "0024"}, {"QUENTRASX", "0024"},  {"QUENTRA_SX", "0024"}, {"VOLTIS1FX", "001C"},
      {"VOLTIS1 FX", "001C"}, {"VOLTIS1_FX", "001C"}, {"VOLTIS2FX", "0027"},  {"VOLTIS2 FX", "0027"},
      {"VOLTIS2_FX", "0027"},
      // Exact comparison: no other spelling, no case folding, no trimming.
      {"", ""}, {"quentra_s3", ""}, {"Quentra S3", ""}, {" QUENTRA S3", ""}, {"QUENTRA S3 ", ""},
      {"QUENTRA-S3", ""}, {"QUENTRA  S3", ""}, {"VOLTIS 1FX", ""}, {"QUENTRA S5", ""}, {"QUENTRA", ""},
  };
  SharedSettings s;
  for (const Case& c : cases) {
    s.EcrModel = c.model;
    EXPECT_EQ(GetEcrUSBCode(s), c.code) << "'" << c.model << "'";
  }
}

TEST(StatusOfTest, LaterRulesOverrideEarlierOnes) {
  struct Case {
    std::int32_t result;
    const char* info_b;
    const char* info_c;
    std::int16_t status;
  };
  const Case cases[] = {
      {0, "00", "10000000", kStatusReady},
      {0, "", "", kStatusReady},                  // a request that got no answer reads as 0
      {-1, "", "", kStatusReady},
      {999, "", "", kStatusRequestWrongKey},
      {999, "00", "10000000", kStatusRequestWrongKey},
      {0, "00", "10010000", kStatusFiscalMemory},
      {0, "00", "10002000", kStatusPaperOrJournal},
      {0, "00", "10000200", kStatusPaperOrJournal},
      {0, "00", "10012000", kStatusPaperOrJournal},  // characters 4 and 5: the later rule wins
      {999, "00", "10010000", kStatusFiscalMemory},
      {0, "42", "10012200", kStatusClosureRequired},  // "42" wins whatever the third field holds
      {999, "42", "", kStatusClosureRequired},
      {0, "042", "10000000", kStatusReady},
      {0, "00", "10001000", kStatusReady},           // paper out is not a status of its own
      {0, "00", "100", kStatusReady},                // too short for characters 4 to 6
      {0, "00", "1001", kStatusFiscalMemory},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatusOf(c.result, c.info_b, c.info_c), c.status) << c.result << " " << c.info_b << " " << c.info_c;
}

TEST_F(ConnectionTest, SerialDefaultsOpenThePortPassedAndRecordIt) {
  TestRegister reg;
  Host(reg.Opener());
  EXPECT_TRUE(OpenDevice(s(), 3));
  EXPECT_TRUE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 3);
  ASSERT_EQ(reg.openings().size(), 1u);
  EXPECT_EQ(reg.openings()[0].port_number, 3);
  EXPECT_EQ(reg.openings()[0].line_settings, "9600,N,8,1");
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|3\r\n");
  EXPECT_TRUE(CommControl(s()).PortakDev1->PortOpen());
}

TEST_F(ConnectionTest, SerialParametersAreJoinedUnchecked) {
  TestRegister reg;
  Host(reg.Opener());
  s().ComBaudRate = 19200;
  s().ComParity = "e";
  s().ComDataBit = 7;
  s().ComStopBit = 2;
  ASSERT_TRUE(ProgrammaPortaSeriale(s(), 12));
  EXPECT_EQ(CommControl(s()).PortakDev1->PortNumber(), 12);
  EXPECT_EQ(CommControl(s()).PortakDev1->LineSettings(), "19200,e,7,2");
  EXPECT_FALSE(CommControl(s()).PortakDev1->PortOpen());  // programmed, not opened
  EXPECT_TRUE(reg.openings().empty());
}

TEST_F(ConnectionTest, UsbProgramsPortTenWithTheModelsCode) {
  TestRegister reg;
  Host(reg.Opener());
  s().ClientUSBActive = true;
  s().EcrModel = "QUENTRA_S3";
  EXPECT_TRUE(OpenDevice(s(), 4));
  ASSERT_EQ(reg.openings().size(), 1u);
  EXPECT_EQ(reg.openings()[0].port_number, 10);
  EXPECT_EQ(reg.openings()[0].line_settings, "001F");
  EXPECT_EQ(s().ComPort, 4);
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|4\r\n");  // "RS232" and the port passed, also for USB
}

TEST_F(ConnectionTest, AnUnlistedUsbModelFailsBothAttemptsWithoutTouchingThePort) {
  TestRegister reg;
  Host(reg.Opener());
  s().ClientUSBActive = true;
  s().EcrModel = "quentra_s3";
  EXPECT_FALSE(OpenDevice(s(), 4));
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 1);
  EXPECT_TRUE(reg.openings().empty());
  EXPECT_EQ(CommControl(s()).PortakDev1->PortNumber(), 1);  // not programmed
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\n");
}

TEST_F(ConnectionTest, AFailedOpenTriesTwiceAndLeavesComPortUnchanged) {
  int attempts = 0;
  Host([&attempts](int, const std::string&, std::string* error) {
    ++attempts;
    *error = "port 7: no such device";
    return kit::OpenedLine{};
  });
  EXPECT_FALSE(OpenDevice(s(), 7));
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 1);
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\n");
  EXPECT_EQ(CommControl(s()).PortakDev1->LastError(), "port 7: no such device");
}

TEST_F(ConnectionTest, TheSecondAttemptCanSucceed) {
  TestRegister reg;
  kit::LineOpener real = reg.Opener();
  int attempts = 0;
  Host([&](int port, const std::string& settings, std::string* error) {
    if (++attempts == 1) return kit::OpenedLine{};
    return real(port, settings, error);
  });
  EXPECT_TRUE(OpenDevice(s(), 2));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(s().ComPort, 2);
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|2\r\n");
}

TEST_F(ConnectionTest, OpenDeviceWhileOpenDoesNothing) {
  TestRegister reg;
  Host(reg.Opener());
  ASSERT_TRUE(OpenDevice(s(), 3));
  fs::remove(dir_ / kIdentificationFileName);
  EXPECT_TRUE(OpenDevice(s(), 5));
  EXPECT_EQ(reg.openings().size(), 1u);  // the device was not contacted
  EXPECT_EQ(s().ComPort, 3);
  EXPECT_EQ(IdFile(), "(missing)");  // nor the file rewritten
}

TEST_F(ConnectionTest, AnUnwritableIdentificationFileDoesNotChangeTheResult) {
  TestRegister reg;
  Host(reg.Opener());
  s().LauncherDataDir = (dir_ / "no such folder").string();
  EXPECT_TRUE(OpenDevice(s(), 1));
  EXPECT_TRUE(s().PortIsOpen);
}

TEST_F(ConnectionTest, CloseDeviceClosesTheLineAndTheFlag) {
  TestRegister reg;
  Host(reg.Opener());
  EXPECT_TRUE(CloseDevice(s()));  // nothing open: true
  ASSERT_TRUE(OpenDevice(s(), 1));
  EXPECT_TRUE(CloseDevice(s()));
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_FALSE(CommControl(s()).PortakDev1->PortOpen());
  EXPECT_TRUE(OpenDevice(s(), 1));  // and opens again
  EXPECT_EQ(reg.openings().size(), 2u);
}

TEST_F(ConnectionTest, SerialNumberOnlyWithEightCharacters) {
  struct Case {
    const char* serial;
    const char* read;
  };
  const Case cases[] = {{"99QTN012", "99QTN012"}, {"99QTN01", ""}, {"99QTN0123", ""}, {"X", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    emulator::RegisterImage image = DefaultImage();
    image.serial_number = c.serial;
    TestRegister reg(image);
    Host(reg.Opener());
    EXPECT_EQ(ReadDeviceMatr(s()), "");  // nothing before OpenDevice
    EXPECT_TRUE(reg.openings().empty());
    ASSERT_TRUE(OpenDevice(s(), 1));
    EXPECT_EQ(ReadDeviceMatr(s()), c.read);
    EXPECT_EQ(ReadDeviceMatr(s()), c.read);  // the component was detached again
    CloseDevice(s());
  }
}

TEST_F(ConnectionTest, SerialNumberOfARegisterThatDoesNotAnswerIsEmpty) {
  for (int silent_after : {0, 2}) {  // no answer at all; attach answered, then silence
    SCOPED_TRACE(silent_after);
    emulator::ServerOptions options;
    options.silent_after = silent_after;
    TestRegister reg(DefaultImage(), options);
    Host(reg.Opener(0, kit::testing::FastTiming()));
    ASSERT_TRUE(OpenDevice(s(), 1));
    EXPECT_EQ(ReadDeviceMatr(s()), "");
    CloseDevice(s());
  }
}

TEST_F(ConnectionTest, StatusOfTheRegister) {
  struct Case {
    const char* name;
    void (*change)(emulator::RegisterImage&);
    std::int16_t status;
  };
  const Case cases[] = {
      {"ready", [](emulator::RegisterImage&) {}, kStatusReady},
      {"closure required", [](emulator::RegisterImage& i) { i.status.closure_required = true; }, kStatusClosureRequired},
      {"fiscal memory near full", [](emulator::RegisterImage& i) { i.status.fiscal_memory_near_full = true; },
       kStatusFiscalMemory},
      {"paper near end", [](emulator::RegisterImage& i) { i.status.paper_near_end = true; }, kStatusPaperOrJournal},
      {"journal near full", [](emulator::RegisterImage& i) { i.status.journal_near_full = true; },
       kStatusPaperOrJournal},
      {"fiscal memory and paper",
       [](emulator::RegisterImage& i) {
         i.status.fiscal_memory_near_full = true;
         i.status.paper_near_end = true;
       },
       kStatusPaperOrJournal},
      {"closure and journal",
       [](emulator::RegisterImage& i) {
         i.status.closure_required = true;
         i.status.journal_near_full = true;
       },
       kStatusClosureRequired},
      {"paper out", [](emulator::RegisterImage& i) { i.status.paper_out = true; }, kStatusReady},
      // (assign: GCC 12 at -O3 misreads a literal assigned here as an overlapping copy)
      {"key in X", [](emulator::RegisterImage& i) { i.key_position.assign(1, 'X'); }, kStatusKeyPosition},
      {"key in Z", [](emulator::RegisterImage& i) { i.key_position.assign(1, 'Z'); }, kStatusKeyPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::RegisterImage image = DefaultImage();
    c.change(image);
    TestRegister reg(image);
    Host(reg.Opener());
    EXPECT_EQ(GetDeviceStatus(s()), kStatusPortClosed);  // not contacted before OpenDevice
    EXPECT_TRUE(reg.openings().empty());
    ASSERT_TRUE(OpenDevice(s(), 1));
    EXPECT_EQ(GetDeviceStatus(s()), c.status);
    EXPECT_EQ(GetDeviceStatus(s()), c.status);  // the channel was closed again (or never opened)
  }
}

// A register that does not answer costs the control its full response time-outs; on a fake
// loop they pass at once.
TEST_F(ConnectionTest, ARegisterThatDoesNotAnswerIsNotConnected) {
  struct Case {
    const char* name;
    emulator::ServerOptions options;
  };
  Case cases[2];
  cases[0].name = "silent";
  cases[0].options.silent_after = 0;
  cases[1].name = "hangs up";
  cases[1].options.disconnect_after = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeClock clock;
    platform::FakeMessageLoop fake(clock);
    TestRegister reg(DefaultImage(), c.options);
    Host(reg.Opener(0, kit::testing::FastTiming()), &fake);
    ASSERT_TRUE(OpenDevice(s(), 1));
    EXPECT_EQ(GetDeviceStatus(s()), kStatusNotConnected);
    SetCommControl(nullptr);  // before the fake loop goes
  }
}

// A control that cannot be created (Corvix.ocx not registered) is no register ready for work.
TEST_F(ConnectionTest, AControlThatCannotBeCreatedIsNotConnected) {
  TestRegister reg;
  int attempts = 0;
  Host(reg.Opener(), nullptr, [&](platform::MessageLoop&) -> std::unique_ptr<ApplicationControl> {
    ++attempts;
    throw std::runtime_error("Corvix.CorvixCtl: the application control cannot be created");
  });
  ASSERT_TRUE(OpenDevice(s(), 1));
  EXPECT_EQ(ReadDeviceMatr(s()), "99QTN012");  // the kit's own components need no control
  EXPECT_EQ(GetDeviceStatus(s()), kStatusNotConnected);
  EXPECT_EQ(GetDeviceStatus(s()), kStatusNotConnected);
  EXPECT_EQ(attempts, 2);  // tried again at the next use
}

TEST_F(ConnectionTest, ClassIOReachesTheRegister) {
  TestRegister reg;
  Host(reg.Opener());
  Class_IO io;
  EXPECT_EQ(io.GetDeviceStatus(), -1);
  EXPECT_EQ(io.ReadDeviceMatr(), "");
  EXPECT_TRUE(io.OpenDevice(2));
  EXPECT_TRUE(io.IsPortOpen());
  EXPECT_EQ(io.GetDeviceStatus(), 0);
  EXPECT_EQ(io.ReadDeviceMatr(), "99QTN012");
  EXPECT_TRUE(io.CloseDevice());
  EXPECT_FALSE(io.IsPortOpen());
  EXPECT_EQ(io.GetDeviceStatus(), -1);
  EXPECT_EQ(Class_ComSetting().GetComPort(), 2);
}

}  // namespace
}  // namespace zuv::driver::device
