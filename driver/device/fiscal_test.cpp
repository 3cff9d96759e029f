// The fiscal totals download, the Z and X reports and the clearing of the department totals
// against the emulated register, in a context of the test's own (files in memory).
#include "driver/device/fiscal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/connection.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_message.h"
#include "kit/testing/test_timing.h"
#include "platform/fake/fault_sweep.h"

namespace zuv::driver::device {
namespace {

using kit::testing::DefaultImage;
using kit::testing::TestRegister;

const std::string kFiscalPath = "out/SRW_FISCALE.TXT";

// An image whose fifteen counters all differ, so a line in the wrong place shows.
emulator::RegisterImage CountedImage() {
  emulator::RegisterImage img = DefaultImage();
  emulator::Counters& c = img.counters;
  c.daily_collected = 123456;
  c.daily_not_collected = 2050;
  c.daily_bank_transfer = 1000;
  c.daily_voids = 350;
  c.daily_returns = 199;
  c.daily_discounts = 75;
  c.daily_surcharges = 12;
  c.fiscal_receipts = 41;
  c.non_fiscal_receipts = 3;
  c.fiscal_memory_reports = 2;
  c.closures = 117;
  c.grand_total = 98765432;
  c.invoices_and_receipts = 44;
  c.invoices_and_receipts_total = 124456;
  c.resets = 1;
  return img;
}

// The file CountedImage gives: line code, label, the value as the register wrote it.
const std::string kCountedFile =
    "29|TOT. RISCOSSO GIORN.|1234,56\r\n"
    "28|TOT. NON RISCOSSO GIORN.|20,50\r\n"
    "25|TOT. BONIFICO|10,00\r\n"
    "13|TOT. STORNI|3,50\r\n"
    "11|TOT. RESI|1,99\r\n"
    "5|TOT. SCONTI|0,75\r\n"
    "10|TOT. MAGGIORAZIONI|0,12\r\n"
    "80|NUM. SCONTR. FISCALI|41\r\n"
    "81|NUM. SCONTR. NON FISCALI|3\r\n"
    "82|NUM. RAPP. MEM.FISC.|2\r\n"
    "83|NUM. CHIUSURE FISC.|117\r\n"
    "2|GRAN TOTALE|987654,32\r\n"
    "88|NUM. FATTURE + RIC.FISC|44\r\n"
    "17|TOT. FATTURE + RIC.FISC|1244,56\r\n"
    "84|NUM. RIPRISTINI|1\r\n";

class FiscalTest : public ::testing::Test {
 protected:
  FiscalTest() : loop_(platform::NewSystemMessageLoop()) {
    SharedSettings& s = host_.settings;
    s.LauncherDataDir = "dati";
    s.ComBaudRate = 9600;
    s.ComParity = "N";
    s.ComDataBit = 8;
    s.ComStopBit = 1;
  }

  // Loads the form on reg's lines and opens the device, as the launcher does before a report.
  void Open(TestRegister& reg, kit::LinkTiming timing = {}) {
    host_.Load(*loop_, reg.Opener(0, timing));
    ASSERT_TRUE(OpenDevice(ctx(), 1));
  }
  const DriverContext& ctx() { return host_.ctx(); }
  kit::PortakDev& Device() { return *host_.form().PortakDev1; }
  // The file's bytes, or "(missing)".
  std::string File(const std::string& path) const {
    auto it = host_.files.contents.find(path);
    return it == host_.files.contents.end() ? "(missing)" : it->second;
  }

  std::unique_ptr<platform::MessageLoop> loop_;
  testing::ProcedureHost host_;  // after the loop: its form goes first
};

TEST(FiscalCounterRowsTest, EveryCounterOnceWithItsOwnLineCode) {
  for (std::size_t i = 0; i < 15; ++i)
    for (std::size_t j = i + 1; j < 15; ++j) {
      EXPECT_NE(kFiscalCounterRows[i].counter_id, kFiscalCounterRows[j].counter_id);
      EXPECT_NE(kFiscalCounterRows[i].line_code, kFiscalCounterRows[j].line_code);
    }
}

TEST_F(FiscalTest, TotalsAreWrittenInOrderWithCodesLabelsAndTheRegistersValues) {
  TestRegister reg(CountedImage());
  host_.Load(*loop_, reg.Opener());
  // The line is closed: the download opens it itself.
  EXPECT_TRUE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  EXPECT_EQ(File(kFiscalPath), kCountedFile);
  EXPECT_TRUE(Device().PortOpen());
}

TEST_F(FiscalTest, AppendKeepsWhatIsThereTruncateReplacesIt) {
  struct Case {
    const char* name;
    bool existing;
    bool append;
    std::string expected;
  };
  const Case cases[] = {
      {"append to existing", true, true, "PRIMA\r\n" + kCountedFile},
      {"truncate existing", true, false, kCountedFile},
      {"append creates", false, true, kCountedFile},
      {"truncate creates", false, false, kCountedFile},
  };
  TestRegister reg(CountedImage());
  Open(reg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.files.contents.erase(kFiscalPath);
    if (c.existing) host_.files.contents[kFiscalPath] = "PRIMA\r\n";
    EXPECT_TRUE(ReadAllFiscalData(ctx(), kFiscalPath, c.append));
    EXPECT_EQ(File(kFiscalPath), c.expected);
  }
}

TEST_F(FiscalTest, ARefusedAttachKeepsTheLineAndTouchesNoFile) {
  emulator::ServerOptions options;
  options.engine.refuse_attach = true;
  TestRegister reg(CountedImage(), options);
  Open(reg);
  for (bool append : {false, true}) {
    EXPECT_FALSE(ReadAllFiscalData(ctx(), kFiscalPath, append));
    EXPECT_EQ(File(kFiscalPath), "(missing)");
    EXPECT_TRUE(Device().PortOpen());  // a refusal is no lost line
    EXPECT_TRUE(IsPortOpen(ctx()));
  }
  EXPECT_EQ(reg.openings().size(), 1u);
  host_.files.contents[kFiscalPath] = "PRIMA\r\n";
  EXPECT_FALSE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  EXPECT_EQ(File(kFiscalPath), "PRIMA\r\n");
}

TEST_F(FiscalTest, CountersTheRegisterDoesNotDeliverAreLeftOut) {
  emulator::ServerOptions options;
  options.engine.missing_counters = {20, 45, 32};
  TestRegister reg(CountedImage(), options);
  Open(reg);
  EXPECT_TRUE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  std::string expected = kCountedFile;
  for (const char* line : {"29|TOT. RISCOSSO GIORN.|1234,56\r\n", "84|NUM. RIPRISTINI|1\r\n",
                           "82|NUM. RAPP. MEM.FISC.|2\r\n"})
    expected.erase(expected.find(line), std::string(line).size());
  EXPECT_EQ(File(kFiscalPath), expected);

  // None delivered: an empty file, and still true.
  options.engine.missing_counters.clear();
  for (const FiscalCounterRow& row : kFiscalCounterRows) options.engine.missing_counters.push_back(row.counter_id);
  TestRegister none(CountedImage(), options);
  Open(none);
  EXPECT_TRUE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  EXPECT_EQ(File(kFiscalPath), "");
}

// The register going quiet part-way is not a counter it does not keep: the download fails, the
// lines read before stay, and a file that reads true is always whole.
TEST_F(FiscalTest, ALineThatGoesQuietPartWayFailsTheDownload) {
  kit::LinkTiming timing = kit::testing::FastTiming();
  timing.max_tries = 2;
  bool partial_seen = false;
  for (int frames : {4, 9, 14, 40}) {
    SCOPED_TRACE("silent after " + std::to_string(frames) + " frames");
    emulator::ServerOptions options;
    options.engine.block_reads = false;  // counter by counter: the frame counts are of single reads
    options.silent_after = frames;
    TestRegister reg(CountedImage(), options);
    host_.Load(*loop_, reg.Opener(0, timing));
    host_.files.contents.erase(kFiscalPath);
    if (ReadAllFiscalData(ctx(), kFiscalPath, false)) {
      EXPECT_EQ(File(kFiscalPath), kCountedFile);
    } else {
      const std::string file = File(kFiscalPath);
      if (file != "(missing)") {
        EXPECT_LT(file.size(), kCountedFile.size());
        EXPECT_EQ(kCountedFile.substr(0, file.size()), file);
        partial_seen = partial_seen || !file.empty();
      }
    }
    host_.Unload();
  }
  EXPECT_TRUE(partial_seen);
}

TEST_F(FiscalTest, AFileThatCannotBeWrittenFailsKeepsTheLinesWrittenAndTheLine) {
  TestRegister reg(CountedImage());
  Open(reg);
  host_.files.unwritable.insert(kFiscalPath);
  EXPECT_FALSE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  EXPECT_EQ(File(kFiscalPath), "(missing)");
  EXPECT_TRUE(Device().PortOpen());
  EXPECT_TRUE(IsPortOpen(ctx()));

  host_.files.unwritable.clear();  // and the next download uses the same line
  EXPECT_TRUE(ReadAllFiscalData(ctx(), kFiscalPath, false));
  EXPECT_EQ(File(kFiscalPath), kCountedFile);
}

// Every file failure in turn, the close after good writes included: the download reads true only
// with the whole file, a full disk keeps the lines written before it, and the line stays open
// for the next download.
TEST_F(FiscalTest, EveryFileFailureFailsTheDownload) {
  TestRegister reg(CountedImage());
  Open(reg);
  const int met = platform::SweepFileFaults(host_.files, [&](const platform::FileFault& fault) {
    SCOPED_TRACE(fault.Name());
    host_.files.contents.erase(kFiscalPath);
    fault.Arm(host_.files);
    const bool ok = ReadAllFiscalData(ctx(), kFiscalPath, false);
    EXPECT_EQ(ok, host_.files.injected == 0);
    if (ok) {
      EXPECT_EQ(File(kFiscalPath), kCountedFile);
    } else {
      EXPECT_TRUE(Device().PortOpen());
    }
    if (!ok && fault.kind == platform::FileFault::kWrite) {
      EXPECT_EQ(File(kFiscalPath), platform::WrittenBefore(kCountedFile, fault.after));
    }
  });
  EXPECT_EQ(met, 31);  // the fifteen lines' thirty writes and the close
}

TEST_F(FiscalTest, TheZReportClosesTheDay) {
  emulator::RegisterImage img = CountedImage();
  img.status.closure_required = true;
  TestRegister reg(img);
  Open(reg);
  const std::size_t docs = reg.emulator().Snapshot().journal.size();
  EXPECT_TRUE(ExecuteFiscalReport(ctx(), false));
  const emulator::RegisterImage after = reg.emulator().Snapshot();
  EXPECT_EQ(after.counters.closures, 118);
  EXPECT_EQ(after.counters.daily_collected, 0);
  EXPECT_EQ(after.counters.fiscal_receipts, 0);
  EXPECT_EQ(after.counters.invoices_and_receipts_total, 0);
  EXPECT_EQ(after.counters.grand_total, 98765432);  // not a daily total
  EXPECT_FALSE(after.status.closure_required);
  ASSERT_EQ(after.journal.size(), docs + 1);
  EXPECT_EQ(after.journal.back().kind, emulator::DocKind::kZReport);
  EXPECT_STREQ(emulator::DocKindName(after.journal.back().kind), "z_report");
}

TEST_F(FiscalTest, AZReportTheRegisterRefusesIsFalse) {
  // FiscalClosure is refused while a receipt is open: FiscalClosureEnd is not asked for.
  TestRegister reg(CountedImage());
  Open(reg);
  zuv::StatusOr<kit::Items> opened =
      Device().Ask(kit::Op::kAppFrame, {kit::Text(std::string("$1020") + char(32 + 1) + "1")});
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  EXPECT_FALSE(ExecuteFiscalReport(ctx(), false));
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, 117);

  // A refused attach runs no step at all.
  emulator::ServerOptions options;
  options.engine.refuse_attach = true;
  TestRegister refusing(CountedImage(), options);
  Open(refusing);
  EXPECT_FALSE(ExecuteFiscalReport(ctx(), false));
  EXPECT_EQ(refusing.emulator().Snapshot().counters.closures, 117);
}

TEST_F(FiscalTest, AZReportWhoseAnswersAreLostIsDoneOnce) {
  // Frames are lost both ways on the line: the link sends a request again when its answer does
  // not come, and the register answers a repeated request from what it did, without doing it
  // again. Whatever the losses, the day is closed at most once, and exactly once when the
  // report says true; the seeds include runs where answers of the report were lost.
  // A lost frame costs the client its answer time before it sends again: a short one, with
  // tries to spare, since an answer that is only late is a repeat like any other.
  kit::LinkTiming timing = kit::testing::FastTiming();
  timing.answer_ms = 100;
  bool repeated_and_done = false;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    emulator::ServerOptions options;
    options.faults.drop = 0.2;
    options.seed = seed;
    TestRegister reg(CountedImage(), options);
    Open(reg, timing);
    const std::size_t docs = reg.emulator().Snapshot().journal.size();
    const bool done = ExecuteFiscalReport(ctx(), false);
    const emulator::RegisterImage after = reg.emulator().Snapshot();
    EXPECT_LE(after.counters.closures, 118);
    EXPECT_EQ(after.journal.size(), docs + static_cast<std::size_t>(after.counters.closures - 117));
    if (done) {
      EXPECT_EQ(after.counters.closures, 118);
    }
    if (done && reg.emulator().stats().repeats_answered > 0) repeated_and_done = true;
    host_.Unload();
  }
  EXPECT_TRUE(repeated_and_done);
}

TEST_F(FiscalTest, TheXReportIsAJournalDocumentAndResetsNothing) {
  TestRegister reg(CountedImage());
  Open(reg);
  const emulator::RegisterImage before = reg.emulator().Snapshot();
  EXPECT_TRUE(ExecuteFiscalReport(ctx(), true));
  const emulator::RegisterImage after = reg.emulator().Snapshot();
  ASSERT_EQ(after.journal.size(), before.journal.size() + 1);
  EXPECT_EQ(after.journal.back().kind, emulator::DocKind::kXReport);
  EXPECT_EQ(after.counters.closures, before.counters.closures);
  EXPECT_EQ(after.counters.daily_collected, before.counters.daily_collected);
}

TEST_F(FiscalTest, AnXReportTheRegisterRefusesIsFalse) {
  emulator::RegisterImage img = CountedImage();
  img.status.paper_out = true;
  TestRegister reg(img);
  Open(reg);
  EXPECT_FALSE(ExecuteFiscalReport(ctx(), true));
  EXPECT_EQ(reg.emulator().Snapshot().journal.size(), img.journal.size());
}

TEST_F(FiscalTest, ClearingTheDepartmentTotals) {
  emulator::RegisterImage img = CountedImage();
  ASSERT_FALSE(img.departments.records.empty());
  for (auto& [n, d] : img.departments.records) d.totals.amount = 500 + n;
  TestRegister reg(img);
  Open(reg);
  EXPECT_TRUE(ExecuteClearFileReparti(ctx()));
  for (const auto& [n, d] : reg.emulator().Snapshot().departments.records) EXPECT_EQ(d.totals.amount, 0) << n;

  emulator::ServerOptions options;
  options.engine.refuse_attach = true;
  TestRegister refusing(img, options);
  Open(refusing);
  EXPECT_FALSE(ExecuteClearFileReparti(ctx()));
  for (const auto& [n, d] : refusing.emulator().Snapshot().departments.records) EXPECT_EQ(d.totals.amount, 500 + n);
}

// The reports and the clearing open the line when they find it closed, as the downloads do:
// never opened, or lost under an earlier function (the register hung up during the totals, after
// which the driver no longer holds the line open). A failed function earlier in the evening does
// not cost the day's closure.
TEST_F(FiscalTest, ReportsAndClearingOpenTheLineWhenItIsClosed) {
  struct Procedure {
    const char* name;
    bool (*run)(const DriverContext&);
    bool (*done)(const emulator::RegisterImage& before, const emulator::RegisterImage& after);
  };
  const Procedure procedures[] = {
      {"Z report", [](const DriverContext& c) { return ExecuteFiscalReport(c, false); },
       [](const emulator::RegisterImage& b, const emulator::RegisterImage& a) {
         return a.counters.closures == b.counters.closures + 1;
       }},
      {"X report", [](const DriverContext& c) { return ExecuteFiscalReport(c, true); },
       [](const emulator::RegisterImage& b, const emulator::RegisterImage& a) {
         return a.journal.size() == b.journal.size() + 1 && a.journal.back().kind == emulator::DocKind::kXReport;
       }},
      {"clearing", ExecuteClearFileReparti,
       [](const emulator::RegisterImage&, const emulator::RegisterImage& a) {
         for (const auto& [n, d] : a.departments.records)
           if (d.totals.amount != 0) return false;
         return true;
       }},
  };
  for (const Procedure& p : procedures) {
    for (bool lost_before : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (lost_before ? ", line lost under the totals" : ", never opened"));
      emulator::RegisterImage img = CountedImage();
      for (auto& [n, d] : img.departments.records) d.totals.amount = 500 + n;
      emulator::ServerOptions options;
      if (lost_before) options.hang_up_after_op = static_cast<int>(kit::Op::kFiscalCounters);  // the counters' block
      TestRegister reg(img, options);
      host_.Load(*loop_, reg.Opener());
      if (lost_before) {
        ASSERT_TRUE(OpenDevice(ctx(), 1));
        EXPECT_FALSE(ReadAllFiscalData(ctx(), kFiscalPath, false));
        EXPECT_FALSE(IsPortOpen(ctx()));  // the caller learns that the line was lost
      }
      const emulator::RegisterImage before = reg.emulator().Snapshot();
      EXPECT_TRUE(p.run(ctx()));
      EXPECT_TRUE(p.done(before, reg.emulator().Snapshot()));
      EXPECT_EQ(reg.openings().size(), lost_before ? 2u : 1u);
      host_.Unload();
    }
  }
}

// After a function that returned false the caller tells a lost line from everything else by
// IsPortOpen: false only when the line died; OpenDevice then opens a new one.
TEST_F(FiscalTest, OnlyALostLineClearsPortIsOpen) {
  struct Case {
    const char* name;
    emulator::ServerOptions options;
    bool unwritable;
    bool lost;
  };
  Case cases[3] = {{"attach refused", {}, false, false},
                   {"file cannot be written", {}, true, false},
                   {"register hangs up", {}, false, true}};
  cases[0].options.engine.refuse_attach = true;
  cases[2].options.hang_up_after_op = static_cast<int>(kit::Op::kFiscalCounters);  // the counters' block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRegister reg(CountedImage(), c.options);
    Open(reg);
    host_.files.unwritable.clear();
    if (c.unwritable) host_.files.unwritable.insert(kFiscalPath);
    EXPECT_FALSE(ReadAllFiscalData(ctx(), kFiscalPath, false));
    EXPECT_EQ(IsPortOpen(ctx()), !c.lost);
    EXPECT_EQ(Device().PortOpen(), !c.lost);
    EXPECT_TRUE(OpenDevice(ctx(), 1));
    EXPECT_TRUE(IsPortOpen(ctx()));
    EXPECT_EQ(reg.openings().size(), c.lost ? 2u : 1u);
    host_.Unload();
  }
}

}  // namespace
}  // namespace zuv::driver::device
