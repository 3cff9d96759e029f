// The host window: one per thread, loaded when the thread's context first reaches for it,
// resetting the driver's port flag when it loads, and its journal handlers writing what
// TallexCtl1 delivers on the driver's thread into the journal file of the context's files.
#include "driver/device/comm_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver/device/thread_context.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"
#include "platform/fake/fault_sweep.h"
#include "testing/temp_folder.h"

namespace zuv::driver::device {
namespace {

namespace fs = std::filesystem;

// The journal lines of the fiscal documents the register holds, as the journal file gets them.
std::string JournalOf(kit::testing::TestRegister& reg) {
  std::string expected;
  for (const auto& doc : reg.emulator().Snapshot().journal)
    if (doc.kind == emulator::DocKind::kFiscal || doc.kind == emulator::DocKind::kInvoice)
      for (const std::string& line : doc.lines) expected += line + "\r\n";
  return expected;
}

// Asks form's register for its whole journal (one pass) and runs loop until the transfer ends.
void TransferJournal(frmCommControl& form, SharedSettings& s, platform::MessageLoop& loop) {
  form.PortakDev1->SetPortOpen(true);
  ASSERT_TRUE(form.TallexCtl1.FiscalOpen(form.PortakDev1).ok());
  const kit::JournalDate day{2024, 3, 4};
  ASSERT_TRUE(form.TallexCtl1.JournalRequest(day, 0, day, 9999, 1, 0, 9999).ok());
  s.JournalReceiving = true;
  s.JournalIdleTicks = 5;
  ASSERT_TRUE(kit::testing::RunLoopUntil(loop, [&] { return !s.JournalReceiving; }));
  EXPECT_EQ(s.JournalIdleTicks, 0);
  form.TallexCtl1.FiscalClose();
}

// Every test starts from what a fresh client thread has, in a scratch folder of its own that
// goes with the test, whatever its outcome.
class CommControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCommControl(nullptr);
    ThreadContext().settings = SharedSettings{};
  }
  void TearDown() override {
    SetCommControl(nullptr);
    ThreadContext().settings = SharedSettings{};
  }

  // The test's loop: it outlives the forms loaded on it, the test's own (locals of the test)
  // and the thread's (TearDown unloads it before the fixture goes).
  std::unique_ptr<platform::MessageLoop> loop_ = platform::NewSystemMessageLoop();

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  zuv::testing::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(CommControlTest, CreatedOnceOnFirstUseAndLoadingClearsPortIsOpen) {
  DriverContext ctx = ThreadContext();
  SharedSettings& s = ctx.settings;
  s.PortIsOpen = true;
  frmCommControl& form = ctx.form();
  EXPECT_FALSE(s.PortIsOpen);
  EXPECT_FALSE(form.PortakDev1->PortOpen());
  EXPECT_EQ(form.PortakDev1->PortNumber(), 1);
  EXPECT_EQ(form.PortakDev1->LineSettings(), "9600,n,8,1");

  s.PortIsOpen = true;
  EXPECT_EQ(&ThreadContext().form(), &form);  // the same form for every context of the thread
  EXPECT_EQ(&ThreadContext().settings, &s);   // and the same settings
  EXPECT_TRUE(s.PortIsOpen);                  // loading happens once

  frmCommControl* elsewhere = nullptr;
  SharedSettings* settings_elsewhere = nullptr;
  std::thread([&] {
    settings_elsewhere = &ThreadContext().settings;
    elsewhere = &ThreadContext().form();
    SetCommControl(nullptr);
  }).join();
  EXPECT_NE(elsewhere, &form);  // one per thread
  EXPECT_NE(settings_elsewhere, &s);

  SetCommControl(nullptr);
  ctx.form();  // unloaded: the next use loads a new one
  EXPECT_FALSE(s.PortIsOpen);
}

// The COM server unloads a thread's form when the thread's last driver object goes.
TEST_F(CommControlTest, UnloadingClosesTheLineAndTheNextUseLoadsAgain) {
  std::thread([] { UnloadThreadForm(); }).join();  // a thread that never had a form: nothing to do

  DriverContext ctx = ThreadContext();
  SharedSettings& s = ctx.settings;
  kit::testing::TestRegister reg;
  SetCommControl(std::make_unique<frmCommControl>(s, *loop_, reg.Opener(), NewLinkedControl));
  std::weak_ptr<kit::PortakDev> device = ctx.form().PortakDev1;
  device.lock()->SetPortOpen(true);
  ASSERT_TRUE(device.lock()->PortOpen());
  s.PortIsOpen = true;

  UnloadThreadForm();
  EXPECT_TRUE(device.expired());  // the device object and its line are gone
  EXPECT_TRUE(s.PortIsOpen);      // the settings stay until a form loads again
  UnloadThreadForm();             // nothing left to unload

  ctx.form();
  EXPECT_FALSE(s.PortIsOpen);
  SetCommControl(nullptr);
}

TEST_F(CommControlTest, JournalHandlersWriteLinesAndEndReception) {
  testing::ProcedureHost host;
  host.Load(*loop_, kit::testing::TestRegister::Failing("no line needed"));
  SharedSettings& s = host.settings;
  frmCommControl& form = host.form();
  s.JournalIdleTicks = 17;
  form.TallexCtl1_DataFromEJ("dropped: no file open");
  EXPECT_EQ(s.JournalIdleTicks, 0);
  EXPECT_TRUE(host.files.contents.empty());

  std::string error;
  ASSERT_TRUE(OpenJournalFile(host.ctx(), "DFGE.txt", platform::WriteMode::kTruncate, &error)) << error;
  s.JournalIdleTicks = 3;
  form.TallexCtl1_DataFromEJ("SCONTRINO FISCALE");
  form.TallexCtl1_DataFromEJ("");
  EXPECT_EQ(s.JournalIdleTicks, 0);
  s.JournalReceiving = true;
  form.TallexCtl1_EndDataFromEJ();
  EXPECT_FALSE(s.JournalReceiving);
  EXPECT_TRUE(CloseJournalFile(s));
  EXPECT_FALSE(s.JournalFile);
  form.TallexCtl1_DataFromEJ("dropped: the file is closed");
  EXPECT_EQ(host.files.contents["DFGE.txt"], "SCONTRINO FISCALE\r\n\r\n");
  EXPECT_TRUE(CloseJournalFile(s));  // nothing open: nothing lost
}

// A line the file does not take, at any write, fails the download, and the lines after it are
// not written past the gap; a close that fails fails it too. The next download starts clean.
TEST_F(CommControlTest, ALostJournalLineFailsTheDownload) {
  const std::string whole = "A\r\nB\r\nC\r\n";
  const int met = platform::SweepFileFaults(
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        testing::ProcedureHost host;
        host.Load(*loop_, kit::testing::TestRegister::Failing("no line needed"));
        fault.Arm(host.files);
        std::string error;
        EXPECT_TRUE(OpenJournalFile(host.ctx(), "DFGE.txt", platform::WriteMode::kTruncate, &error)) << error;
        for (const char* line : {"A", "B", "C"}) host.form().TallexCtl1_DataFromEJ(line);
        const bool lost = fault.kind == platform::FileFault::kWrite && host.files.injected > 0;
        EXPECT_EQ(host.settings.JournalWriteFailed, lost);
        const bool closed = CloseJournalFile(host.settings);
        const int injected = host.files.injected;
        EXPECT_EQ(closed, injected == 0);
        if (fault.kind == platform::FileFault::kWrite) {
          EXPECT_EQ(host.files.contents["DFGE.txt"], lost ? platform::WrittenBefore(whole, fault.after) : whole);
        }

        host.files.fail_writes_after = host.files.fail_closes_after = -1;
        EXPECT_TRUE(OpenJournalFile(host.ctx(), "DFGE2.txt", platform::WriteMode::kTruncate, &error)) << error;
        EXPECT_FALSE(host.settings.JournalWriteFailed);
        host.form().TallexCtl1_DataFromEJ("D");
        EXPECT_TRUE(CloseJournalFile(host.settings));
        return injected;
      },
      {platform::FileFault::kWrite, platform::FileFault::kClose});
  EXPECT_EQ(met, 7);  // three lines of two writes each, and the close
}

TEST_F(CommControlTest, AJournalFileThatCannotBeCreatedIsNamed) {
  testing::ProcedureHost host;
  host.Load(*loop_, kit::testing::TestRegister::Failing("no line needed"));
  host.files.unwritable.insert("DFGE.txt");
  std::string error;
  EXPECT_FALSE(OpenJournalFile(host.ctx(), "DFGE.txt", platform::WriteMode::kTruncate, &error));
  EXPECT_NE(error.find("DFGE.txt"), std::string::npos) << error;
  EXPECT_FALSE(host.settings.JournalFile);
  host.form().TallexCtl1_DataFromEJ("dropped");
  EXPECT_FALSE(host.files.FileExists("DFGE.txt"));
}

// The register's journal, through the device object's line and the test's loop, into a file
// on the disk: the thread's context, as a client's Class_IO has it.
TEST_F(CommControlTest, JournalEventsReachTheHandlersOnTheDriversThread) {
  DriverContext ctx = ThreadContext();
  kit::testing::TestRegister reg;
  SetCommControl(std::make_unique<frmCommControl>(ctx.settings, *loop_, reg.Opener()));

  const fs::path path = dir_ / "DFGE_20240304_20240304.txt";
  std::string error;
  ASSERT_TRUE(OpenJournalFile(ctx, path.string(), platform::WriteMode::kTruncate, &error)) << error;
  TransferJournal(ctx.form(), ctx.settings, *loop_);
  EXPECT_TRUE(CloseJournalFile(ctx.settings));
  SetCommControl(nullptr);
  EXPECT_EQ(Read(path), JournalOf(reg));
}

// The same transfer into a file that fills up at any write: it fails, and the file keeps the
// lines before the failure.
TEST_F(CommControlTest, ADiskFullDuringTheTransferFailsIt) {
  kit::testing::TestRegister reg;
  const std::string journal = JournalOf(reg);
  ASSERT_NE(journal.find("\r\n"), journal.size() - 2) << "the register's journal is too short for this test";

  const int met = platform::SweepFileFaults(
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        testing::ProcedureHost host;
        host.Load(*loop_, reg.Opener());
        fault.Arm(host.files);
        std::string error;
        EXPECT_TRUE(OpenJournalFile(host.ctx(), "DFGE.txt", platform::WriteMode::kTruncate, &error)) << error;
        TransferJournal(host.form(), host.settings, *loop_);
        const int injected = host.files.injected;
        EXPECT_EQ(CloseJournalFile(host.settings), injected == 0);
        EXPECT_EQ(host.files.contents["DFGE.txt"], injected == 0 ? journal : platform::WrittenBefore(journal, fault.after));
        return injected;
      },
      {platform::FileFault::kWrite});
  EXPECT_EQ(met, 2 * static_cast<int>(std::count(journal.begin(), journal.end(), '\n')));
}

}  // namespace
}  // namespace zuv::driver::device
