// The host window: one per thread, created on first use, resetting the driver's port flag when
// it loads, and its journal handlers writing what TallexCtl1 delivers on the driver's thread.
#include "driver/device/comm_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver/interface/shared_settings.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"
#include "platform/files.h"

namespace zuv::driver::device {
namespace {

namespace fs = std::filesystem;

class CommControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCommControl(nullptr);
    ThreadSharedSettings() = SharedSettings{};
  }
  void TearDown() override {
    SetCommControl(nullptr);
    ThreadSharedSettings() = SharedSettings{};
  }
};

TEST_F(CommControlTest, CreatedOnceOnFirstUseAndLoadingClearsPortIsOpen) {
  SharedSettings& s = ThreadSharedSettings();
  s.PortIsOpen = true;
  frmCommControl& form = CommControl(s);
  EXPECT_FALSE(s.PortIsOpen);
  EXPECT_FALSE(form.PortakDev1->PortOpen());
  EXPECT_EQ(form.PortakDev1->PortNumber(), 1);
  EXPECT_EQ(form.PortakDev1->LineSettings(), "9600,n,8,1");

  s.PortIsOpen = true;
  EXPECT_EQ(&CommControl(s), &form);  // the same form: loading happens once
  EXPECT_TRUE(s.PortIsOpen);

  frmCommControl* elsewhere = nullptr;
  std::thread([&] {
    SharedSettings other;
    elsewhere = &CommControl(other);
    SetCommControl(nullptr);
  }).join();
  EXPECT_NE(elsewhere, &form);  // one per thread

  SetCommControl(nullptr);
  CommControl(s);  // unloaded: the next use loads a new one
  EXPECT_FALSE(s.PortIsOpen);
}

// The COM server unloads a thread's form when the thread's last driver object goes.
TEST_F(CommControlTest, UnloadingClosesTheLineAndTheNextUseLoadsAgain) {
  std::thread([] { UnloadThreadForm(); }).join();  // a thread that never had a form: nothing to do

  SharedSettings& s = ThreadSharedSettings();
  kit::testing::TestRegister reg;
  auto loop = platform::NewSystemMessageLoop();
  SetCommControl(std::make_unique<frmCommControl>(s, *loop, reg.Opener(), NewLinkedControl));
  std::weak_ptr<kit::PortakDev> device = CommControl(s).PortakDev1;
  device.lock()->SetPortOpen(true);
  ASSERT_TRUE(device.lock()->PortOpen());
  s.PortIsOpen = true;

  UnloadThreadForm();
  EXPECT_TRUE(device.expired());  // the device object and its line are gone
  EXPECT_TRUE(s.PortIsOpen);      // the settings stay until a form loads again
  UnloadThreadForm();             // nothing left to unload

  CommControl(s);
  EXPECT_FALSE(s.PortIsOpen);
  SetCommControl(nullptr);
}

TEST_F(CommControlTest, JournalHandlersWriteLinesAndEndReception) {
  SharedSettings& s = ThreadSharedSettings();
  frmCommControl& form = CommControl(s);
  s.JournalIdleTicks = 17;
  form.TallexCtl1_DataFromEJ("dropped: no file open");
  EXPECT_EQ(s.JournalIdleTicks, 0);

  fs::path path = fs::temp_directory_path() / "zuv_comm_control_journal.txt";
  std::string error;
  s.JournalFile = platform::DiskFiles().OpenWrite(path.string(), platform::WriteMode::kTruncate, &error);
  ASSERT_TRUE(s.JournalFile) << error;
  s.JournalIdleTicks = 3;
  form.TallexCtl1_DataFromEJ("SCONTRINO FISCALE");
  form.TallexCtl1_DataFromEJ("");
  EXPECT_EQ(s.JournalIdleTicks, 0);
  s.JournalReceiving = true;
  form.TallexCtl1_EndDataFromEJ();
  EXPECT_FALSE(s.JournalReceiving);
  s.JournalFile->Close();
  s.JournalFile.reset();
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "SCONTRINO FISCALE\r\n\r\n");
  in.close();
  fs::remove(path);
}

TEST_F(CommControlTest, JournalEventsReachTheHandlersOnTheDriversThread) {
  SharedSettings& s = ThreadSharedSettings();
  auto loop = platform::NewSystemMessageLoop();
  kit::testing::TestRegister reg;
  SetCommControl(std::make_unique<frmCommControl>(s, *loop, reg.Opener()));
  frmCommControl& form = CommControl(s);
  form.PortakDev1->SetPortOpen(true);
  ASSERT_EQ(form.TallexCtl1.FiscalOpen(form.PortakDev1), 0);

  fs::path path = fs::temp_directory_path() / "zuv_comm_control_dgfe.txt";
  std::string error;
  s.JournalFile = platform::DiskFiles().OpenWrite(path.string(), platform::WriteMode::kTruncate, &error);
  ASSERT_TRUE(s.JournalFile) << error;
  const kit::JournalDate day{2024, 3, 4};
  ASSERT_EQ(form.TallexCtl1.JournalRequest(day, 0, day, 9999, 1, 0, 9999), 0);
  s.JournalReceiving = true;
  s.JournalIdleTicks = 5;
  ASSERT_TRUE(kit::testing::RunLoopUntil(*loop, [&] { return !s.JournalReceiving; }));
  EXPECT_EQ(s.JournalIdleTicks, 0);
  form.TallexCtl1.FiscalClose();
  s.JournalFile->Close();
  s.JournalFile.reset();
  SetCommControl(nullptr);

  std::string expected;
  for (const auto& doc : reg.emulator().Snapshot().journal)
    if (doc.kind == emulator::DocKind::kFiscal || doc.kind == emulator::DocKind::kInvoice)
      for (const std::string& line : doc.lines) expected += line + "\r\n";
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected);
  in.close();
  fs::remove(path);
}

}  // namespace
}  // namespace zuv::driver::device
