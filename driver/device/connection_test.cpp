// The connection procedures against the emulated register, in a context of the test's own
// (files in memory): programming the line (serial and USB), the two open attempts, the
// identification file, the serial-number read and the status check.
#include "driver/device/connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::driver::device {
namespace {

using kit::testing::DefaultImage;
using kit::testing::TestRegister;

const std::string kDataDir = "dati";

// The settings as the settings object's defaults leave them, with the data folder kDataDir.
void SerialDefaults(SharedSettings& s) {
  s.LauncherDataDir = kDataDir;
  s.ComPort = 1;
  s.ComBaudRate = 9600;
  s.ComParity = "N";
  s.ComDataBit = 8;
  s.ComStopBit = 1;
}

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() : loop_(platform::NewSystemMessageLoop()) { SerialDefaults(host_.settings); }

  SharedSettings& s() { return host_.settings; }
  const DriverContext& ctx() { return host_.ctx(); }

  // The host window, its device object reaching lines through opener, with the control
  // linked in (the registered one is the COM tests' business).
  void Host(kit::LineOpener opener, platform::MessageLoop* loop = nullptr,
            ApplicationControlFactory make_control = NewLinkedControl) {
    host_.Load(loop ? *loop : *loop_, std::move(opener), std::move(make_control));
  }
  kit::PortakDev& Device() { return *host_.form().PortakDev1; }

  std::string IdPath() const { return kDataDir + platform::NativePathStyle().separator + kIdentificationFileName; }
  // The identification file's bytes, or "(missing)".
  std::string IdFile() const {
    auto it = host_.files.contents.find(IdPath());
    return it == host_.files.contents.end() ? "(missing)" : it->second;
  }

  std::unique_ptr<platform::MessageLoop> loop_;
  testing::ProcedureHost host_;  // after the loop: its form goes first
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
  EXPECT_TRUE(OpenDevice(ctx(), 3));
  EXPECT_TRUE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 3);
  ASSERT_EQ(reg.openings().size(), 1u);
  EXPECT_EQ(reg.openings()[0].port_number, 3);
  EXPECT_EQ(reg.openings()[0].line_settings, "9600,N,8,1");
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|3\r\n");
  EXPECT_TRUE(Device().PortOpen());
}

TEST_F(ConnectionTest, SerialParametersAreJoinedUnchecked) {
  TestRegister reg;
  Host(reg.Opener());
  s().ComBaudRate = 19200;
  s().ComParity = "e";
  s().ComDataBit = 7;
  s().ComStopBit = 2;
  ASSERT_TRUE(ProgrammaPortaSeriale(ctx(), 12));
  EXPECT_EQ(Device().PortNumber(), 12);
  EXPECT_EQ(Device().LineSettings(), "19200,e,7,2");
  EXPECT_FALSE(Device().PortOpen());  // programmed, not opened
  EXPECT_TRUE(reg.openings().empty());
}

TEST_F(ConnectionTest, UsbProgramsPortTenWithTheModelsCode) {
  TestRegister reg;
  Host(reg.Opener());
  s().ClientUSBActive = true;
  s().EcrModel = "QUENTRA_S3";
  EXPECT_TRUE(OpenDevice(ctx(), 4));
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
  EXPECT_FALSE(OpenDevice(ctx(), 4));
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 1);
  EXPECT_TRUE(reg.openings().empty());
  EXPECT_EQ(Device().PortNumber(), 1);  // not programmed
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\n");
}

TEST_F(ConnectionTest, AFailedOpenTriesTwiceAndLeavesComPortUnchanged) {
  s().ErrorFilePath = "SRW_ERR.TXT";
  int attempts = 0;
  Host([&attempts](int, const std::string&, std::string* error) {
    ++attempts;
    *error = "port 7: no such device";
    return kit::OpenedLine{};
  });
  EXPECT_FALSE(OpenDevice(ctx(), 7));
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_EQ(s().ComPort, 1);
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\n");
  EXPECT_EQ(Device().LastError(), "port 7: no such device");
  // The host learns why from the error file.
  EXPECT_EQ(host_.files.contents[s().ErrorFilePath], "COM7: APERTURA NON RIUSCITA: port 7: no such device\r\n");
}

TEST_F(ConnectionTest, TheSecondAttemptCanSucceed) {
  TestRegister reg;
  kit::LineOpener real = reg.Opener();
  int attempts = 0;
  Host([&](int port, const std::string& settings, std::string* error) {
    if (++attempts == 1) return kit::OpenedLine{};
    return real(port, settings, error);
  });
  EXPECT_TRUE(OpenDevice(ctx(), 2));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(s().ComPort, 2);
  EXPECT_EQ(IdFile(), "Varnholt Quentra|3\r\nRS232|2\r\n");
}

TEST_F(ConnectionTest, OpenDeviceWhileOpenDoesNothing) {
  TestRegister reg;
  Host(reg.Opener());
  ASSERT_TRUE(OpenDevice(ctx(), 3));
  host_.files.contents.erase(IdPath());
  EXPECT_TRUE(OpenDevice(ctx(), 5));
  EXPECT_EQ(reg.openings().size(), 1u);  // the device was not contacted
  EXPECT_EQ(s().ComPort, 3);
  EXPECT_EQ(IdFile(), "(missing)");  // nor the file rewritten
}

// A missing folder, a full disk at any write: the port's state decides, and the file keeps what
// was written before the failure.
TEST_F(ConnectionTest, AnUnwritableIdentificationFileDoesNotChangeTheResult) {
  const std::string whole = "Varnholt Quentra|3\r\nRS232|1\r\n";
  const auto open = [&] {
    TestRegister reg;
    Host(reg.Opener());
    s().PortIsOpen = false;
    host_.files.contents.clear();
    EXPECT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_TRUE(s().PortIsOpen);
  };
  {
    SCOPED_TRACE("cannot be created");
    host_.files.unwritable.insert(IdPath());
    open();
    EXPECT_EQ(IdFile(), "(missing)");
    host_.files.unwritable.clear();
  }
  const int met = platform::SweepFileFaults(
      host_.files,
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        fault.Arm(host_.files);
        open();
        EXPECT_EQ(IdFile(), host_.files.injected == 0 ? whole : platform::WrittenBefore(whole, fault.after));
      },
      {platform::FileFault::kWrite});
  EXPECT_EQ(met, 4);  // two lines, two writes each
}

// The file's path follows the context's path style, whatever the machine's.
TEST(IdentificationFileTest, NamedInTheContextsPathStyle) {
  auto loop = platform::NewSystemMessageLoop();
  TestRegister reg;
  testing::ProcedureHost host(platform::kWindowsPathStyle);
  SerialDefaults(host.settings);
  host.settings.LauncherDataDir = "C:\\ProgramData\\Nolva";
  host.Load(*loop, reg.Opener());
  EXPECT_EQ(IdentificationFilePath(host.ctx()), "C:\\ProgramData\\Nolva\\DLLNOLVA_ID.TXT");
  ASSERT_TRUE(OpenDevice(host.ctx(), 2));
  EXPECT_EQ(host.files.contents["C:\\ProgramData\\Nolva\\DLLNOLVA_ID.TXT"], "Varnholt Quentra|3\r\nRS232|2\r\n");
}

// Nothing loads the host window before it is needed: a port already marked open is reported
// and kept as it is (loading the form would clear the mark).
TEST(ContextTest, TheFormIsLoadedOnlyWhenAProcedureReachesIt) {
  testing::ProcedureHost host;  // no form: reaching for one throws
  host.settings.PortIsOpen = true;
  EXPECT_TRUE(OpenDevice(host.ctx(), 4));
  EXPECT_TRUE(IsPortOpen(host.ctx()));
  EXPECT_TRUE(host.files.contents.empty());
  host.settings.PortIsOpen = false;
  EXPECT_EQ(GetDeviceStatus(host.ctx()), kStatusPortClosed);
  EXPECT_EQ(ReadDeviceMatr(host.ctx()), "");
  EXPECT_TRUE(CloseDevice(host.ctx()));
  EXPECT_FALSE(OpenDevice(host.ctx(), 4));  // now it is needed, and there is none
  EXPECT_THROW(host.ctx().form(), std::logic_error);
}

TEST_F(ConnectionTest, CloseDeviceClosesTheLineAndTheFlag) {
  TestRegister reg;
  Host(reg.Opener());
  EXPECT_TRUE(CloseDevice(ctx()));  // nothing open: true
  ASSERT_TRUE(OpenDevice(ctx(), 1));
  EXPECT_TRUE(CloseDevice(ctx()));
  EXPECT_FALSE(s().PortIsOpen);
  EXPECT_FALSE(Device().PortOpen());
  EXPECT_TRUE(OpenDevice(ctx(), 1));  // and opens again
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
    EXPECT_EQ(ReadDeviceMatr(ctx()), "");  // nothing before OpenDevice
    EXPECT_TRUE(reg.openings().empty());
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_EQ(ReadDeviceMatr(ctx()), c.read);
    EXPECT_EQ(ReadDeviceMatr(ctx()), c.read);  // the component was detached again
    CloseDevice(ctx());
  }
}

TEST_F(ConnectionTest, SerialNumberOfARegisterThatDoesNotAnswerIsEmpty) {
  for (int silent_after : {0, 2}) {  // no answer at all; attach answered, then silence
    SCOPED_TRACE(silent_after);
    emulator::ServerOptions options;
    options.silent_after = silent_after;
    TestRegister reg(DefaultImage(), options);
    kit::LinkTiming timing = kit::testing::FastTiming();
    timing.max_tries = 2;  // the calls after the silence give up: sooner
    Host(reg.Opener(0, timing));
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_EQ(ReadDeviceMatr(ctx()), "");
    CloseDevice(ctx());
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
      {"key in X", [](emulator::RegisterImage& i) { i.key_position = "X"; }, kStatusKeyPosition},
      {"key in Z", [](emulator::RegisterImage& i) { i.key_position = "Z"; }, kStatusKeyPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::RegisterImage image = DefaultImage();
    c.change(image);
    TestRegister reg(image);
    Host(reg.Opener());
    EXPECT_EQ(GetDeviceStatus(ctx()), kStatusPortClosed);  // not contacted before OpenDevice
    EXPECT_TRUE(reg.openings().empty());
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_EQ(GetDeviceStatus(ctx()), c.status);
    EXPECT_EQ(GetDeviceStatus(ctx()), c.status);  // the channel was closed again (or never opened)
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
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_EQ(GetDeviceStatus(ctx()), kStatusNotConnected);
    host_.Unload();  // before the fake loop goes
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
  ASSERT_TRUE(OpenDevice(ctx(), 1));
  EXPECT_EQ(ReadDeviceMatr(ctx()), "99QTN012");  // the kit's own components need no control
  EXPECT_EQ(GetDeviceStatus(ctx()), kStatusNotConnected);
  EXPECT_EQ(GetDeviceStatus(ctx()), kStatusNotConnected);
  EXPECT_EQ(attempts, 2);  // tried again at the next use
}

}  // namespace
}  // namespace zuv::driver::device
