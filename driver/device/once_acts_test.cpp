// The driver's acts across a lost line and across runs: a line that dies right after the
// register executed a Z report or a clearing of the department totals, before the answer
// arrived, and then the next run (a new host window and context on the same data folder, the
// same register) repeating the act.
#include "driver/device/once_acts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/device/connection.h"
#include "driver/device/fiscal.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_endpoint.h"
#include "kit/link_message.h"
#include "platform/fake/fault_sweep.h"
#include "platform/message_loop.h"
#include "platform/path_style.h"

namespace zuv::driver::device {
namespace {

using kit::testing::DefaultImage;
using kit::testing::TestRegister;

// A file of the runs' data folder, in the platform's path style.
std::string DataPath(const std::string& name) {
  std::string path("dati");
  path.push_back(platform::NativePathStyle().separator);
  return path.append(name);
}

// The record of acts in flight in the runs' data folder.
std::string RecordPath() { return DataPath(kOnceFileName); }

// One run of the launcher: its own host window and context on the data folder's files.
class LauncherRun {
 public:
  LauncherRun(platform::MessageLoop& loop, TestRegister& reg, const platform::MemoryFiles& files) {
    host_.files = files;
    SharedSettings& s = host_.settings;
    s.LauncherDataDir = "dati";
    s.ErrorFilePath = DataPath("SRW_ERR.TXT");
    s.LogFilePath = DataPath("SRW_LOG.TXT");
    s.ComBaudRate = 9600;
    s.ComParity = "N";
    s.ComDataBit = 8;
    s.ComStopBit = 1;
    host_.Load(loop, reg.Opener());
    EXPECT_TRUE(OpenDevice(ctx(), 1));
  }
  const DriverContext& ctx() { return host_.ctx(); }
  // Ends the run as the launcher does and hands its files to the next one.
  platform::MemoryFiles End() {
    CloseDevice(ctx());
    host_.Unload();
    return host_.files;
  }
  // The run is killed here: its files as they are, without the launcher's end.
  platform::MemoryFiles Killed() const { return host_.files; }

 private:
  testing::ProcedureHost host_;
};

// Sells one of department 1 and pays it, on a line of its own (a cashier at the register).
void SellDepartmentOne(TestRegister& reg) {
  auto field = [](const std::string& text) { return std::string(1, static_cast<char>(32 + text.size())) + text; };
  std::string error;
  kit::OpenedLine line = reg.Opener()(1, "9600,N,8,1", &error);
  ASSERT_TRUE(line.stream) << error;
  kit::LinkEndpoint link(std::move(line.stream), line.timing);
  kit::Reply sale = link.Ask(kit::Op::kAppFrame, {kit::Text("$1021" + field("1") + field("1") + field("1") +
                                                            field("") + field("") + field(""))});
  ASSERT_EQ(sale.code, 0);
  ASSERT_EQ(kit::AsText(sale.items, 1).substr(0, 2), "!0");
  kit::Reply pay = link.Ask(kit::Op::kAppFrame, {kit::Text("$1030" + field("1") + field("1") + field(""))});
  ASSERT_EQ(pay.code, 0);
  ASSERT_EQ(kit::AsText(pay.items, 1).substr(0, 2), "!0");
}

struct ActCase {
  const char* name;
  kit::Op lost;                                        // the request whose answer the line loses
  bool (*act)(const DriverContext&);                   // the procedure the host repeats
  std::int64_t (*count)(const emulator::RegisterImage&);  // what the act changes once
};

const ActCase kActs[] = {
    {"Z report", kit::Op::kFiscalClosureEnd,
     [](const DriverContext& ctx) { return ExecuteFiscalReport(ctx, false); },
     [](const emulator::RegisterImage& img) { return img.counters.closures; }},
    // A clearing done again would clear the sale made since, which nobody downloaded.
    {"department totals clearing", kit::Op::kDbClearTotals, ExecuteClearFileReparti,
     [](const emulator::RegisterImage& img) { return img.departments.records.at(1).totals.amount; }},
};

TEST(OnceActsTest, AnActWhoseAnswerWasLostIsNotDoneAgainByTheNextRun) {
  for (const ActCase& c : kActs) {
    SCOPED_TRACE(c.name);
    auto loop = platform::NewSystemMessageLoop();
    emulator::ServerOptions options;
    options.hang_up_after_op = static_cast<int>(c.lost);
    TestRegister reg(DefaultImage(), options);
    const bool clearing = c.lost == kit::Op::kDbClearTotals;
    const std::int64_t before = c.count(reg.emulator().Snapshot());

    platform::MemoryFiles files;
    {
      LauncherRun first(*loop, reg, files);
      EXPECT_FALSE(c.act(first.ctx()));  // executed, but the answer never came: "NOTOK"
      files = first.End();
    }
    const std::int64_t after_first = c.count(reg.emulator().Snapshot());
    EXPECT_NE(after_first, before);
    EXPECT_NE(files.contents[RecordPath()].find("ACT|"), std::string::npos);
    if (clearing) SellDepartmentOne(reg);
    const std::int64_t before_repeat = c.count(reg.emulator().Snapshot());

    {
      LauncherRun repeat(*loop, reg, files);
      EXPECT_TRUE(c.act(repeat.ctx()));  // the earlier act, resolved: "OK"
      files = repeat.End();
    }
    EXPECT_EQ(c.count(reg.emulator().Snapshot()), before_repeat);  // not done a second time
    EXPECT_EQ(files.contents[RecordPath()].find("ACT|"), std::string::npos);

    {
      LauncherRun later(*loop, reg, files);  // a later act is a new one
      EXPECT_TRUE(c.act(later.ctx()));
      later.End();
    }
    if (clearing) {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), 0);
    } else {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), after_first + 1);
    }
  }
}

// The line kept up and the act's answer arrived, but the run was killed before its end: the
// host never heard of the outcome and repeats the run.
TEST(OnceActsTest, AnActDoneByARunKilledBeforeItsEndIsNotDoneAgain) {
  for (const ActCase& c : kActs) {
    SCOPED_TRACE(c.name);
    auto loop = platform::NewSystemMessageLoop();
    TestRegister reg(DefaultImage());
    const bool clearing = c.lost == kit::Op::kDbClearTotals;
    const std::int64_t before = c.count(reg.emulator().Snapshot());

    platform::MemoryFiles files;
    {
      LauncherRun killed(*loop, reg, files);
      EXPECT_TRUE(c.act(killed.ctx()));
      files = killed.Killed();
    }
    const std::int64_t after_first = c.count(reg.emulator().Snapshot());
    EXPECT_NE(after_first, before);
    if (clearing) SellDepartmentOne(reg);
    const std::int64_t before_repeat = c.count(reg.emulator().Snapshot());

    for (int run = 0; run < 2; ++run) {  // the first repeat is killed too
      LauncherRun repeat(*loop, reg, files);
      EXPECT_TRUE(c.act(repeat.ctx()));
      files = run ? repeat.End() : repeat.Killed();
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), before_repeat) << run;  // not done again
    }
    EXPECT_EQ(files.contents[RecordPath()].find("ACT|"), std::string::npos);

    {
      LauncherRun later(*loop, reg, files);  // after a run that ended, a new act
      EXPECT_TRUE(c.act(later.ctx()));
      later.End();
    }
    if (clearing) {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), 0);
    } else {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), after_first + 1);
    }
  }
}

// A run that does not repeat the act lets it go: the next one is a new act.
TEST(OnceActsTest, ALostActNotRepeatedByTheNextRunIsForgotten) {
  auto loop = platform::NewSystemMessageLoop();
  emulator::ServerOptions options;
  options.hang_up_after_op = static_cast<int>(kit::Op::kFiscalClosureEnd);
  TestRegister reg(DefaultImage(), options);
  platform::MemoryFiles files;
  {
    LauncherRun first(*loop, reg, files);
    EXPECT_FALSE(ExecuteFiscalReport(first.ctx(), false));
    files = first.End();
  }
  {
    LauncherRun other(*loop, reg, files);
    EXPECT_TRUE(ExecuteClearFileReparti(other.ctx()));
    files = other.End();
  }
  const std::int64_t closures = reg.emulator().Snapshot().counters.closures;
  LauncherRun later(*loop, reg, files);
  EXPECT_TRUE(ExecuteFiscalReport(later.ctx(), false));
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, closures + 1);
  later.End();
}

// The lines of a file of the data folder, without their CR LF.
std::vector<std::string> Lines(const platform::MemoryFiles& files, const std::string& name) {
  std::vector<std::string> out;
  auto it = files.contents.find(DataPath(name));
  if (it == files.contents.end()) return out;
  std::string line;
  for (char c : it->second) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return out;
}

// Each step of the Z report loses its answer in turn (the line dies right after the register
// executed it). The host repeats a Z that read NOTOK; whatever was lost, the day ends closed
// exactly once and the Z that is reported OK is that closure.
TEST(OnceActsTest, AZWhoseStepAnswerWasLostIsNeitherRepeatedNorReportedDoneWithoutAClosure) {
  for (kit::Op lost : {kit::Op::kAttach, kit::Op::kFiscalClosure, kit::Op::kFiscalClosureEnd, kit::Op::kDetach}) {
    SCOPED_TRACE(static_cast<int>(lost));
    auto loop = platform::NewSystemMessageLoop();
    emulator::ServerOptions options;
    options.hang_up_after_op = static_cast<int>(lost);
    TestRegister reg(DefaultImage(), options);
    const std::int64_t before = reg.emulator().Snapshot().counters.closures;
    platform::MemoryFiles files;
    bool done = false;
    {
      LauncherRun first(*loop, reg, files);
      done = ExecuteFiscalReport(first.ctx(), false);
      files = first.End();
    }
    if (done) {
      EXPECT_EQ(reg.emulator().Snapshot().counters.closures, before + 1);
    } else {
      LauncherRun repeat(*loop, reg, files);
      EXPECT_TRUE(ExecuteFiscalReport(repeat.ctx(), false));
      files = repeat.End();
      EXPECT_EQ(reg.emulator().Snapshot().counters.closures, before + 1);
    }
    EXPECT_EQ(files.contents[RecordPath()].find("ACT|"), std::string::npos);
  }
}

// A data folder restored from a backup (or copied to a second PC on the same register) brings
// back a record whose next ids the register has already used: they must never be taken for
// the earlier acts and answered from the register's ledger. The act is done, or reads NOTOK.
TEST(OnceActsTest, ARestoredRecordNeverMakesAnActReadDoneWithoutDoingIt) {
  for (const ActCase& c : kActs) {
    SCOPED_TRACE(c.name);
    auto loop = platform::NewSystemMessageLoop();
    TestRegister reg(DefaultImage());
    const bool clearing = c.lost == kit::Op::kDbClearTotals;
    platform::MemoryFiles files;
    std::string saved;
    for (int run = 0; run < 2; ++run) {
      LauncherRun done(*loop, reg, files);
      EXPECT_TRUE(c.act(done.ctx()));
      files = done.End();
      if (run == 0) saved = files.contents[RecordPath()];  // the backup
    }
    if (clearing) SellDepartmentOne(reg);
    const std::int64_t before = c.count(reg.emulator().Snapshot());
    files.contents[RecordPath()] = saved;  // restored
    {
      LauncherRun restored(*loop, reg, files);
      EXPECT_TRUE(c.act(restored.ctx()));
      files = restored.End();
    }
    if (clearing) {
      EXPECT_NE(before, 0);
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), 0);
    } else {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), before + 1);
    }
    LauncherRun later(*loop, reg, files);  // and the acts after it go on as ever
    EXPECT_TRUE(c.act(later.ctx()));
    if (!clearing) {
      EXPECT_EQ(c.count(reg.emulator().Snapshot()), before + 2);
    }
    later.End();
  }
}

// What holds the record's place and is not a record (garbage, a folder of its name) would stop
// every Z and clearing for good: it is set aside under a name of its own, the error journal and
// the trace log say so, and the acts run with a new record.
TEST(OnceActsTest, WhatIsNotARecordIsSetAsideSaidAndTheActsRun) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "garbage");
    auto loop = platform::NewSystemMessageLoop();
    TestRegister reg(DefaultImage());
    const std::int64_t closures = reg.emulator().Snapshot().counters.closures;
    platform::MemoryFiles files;
    const std::string aside = RecordPath() + ".bad-2";
    files.contents[RecordPath() + ".bad-1"] = "an earlier one\r\n";  // kept too
    if (folder) {
      files.folders.insert(RecordPath());
      files.contents[DataPath(kOnceFileName) + platform::NativePathStyle().separator + "x"] = "x";
    } else {
      files.contents[RecordPath()] = "garbage\r\n";
    }
    files.contents[DataPath("SRW_LOG.TXT")] = "";  // the run keeps a trace log
    LauncherRun run(*loop, reg, files);
    EXPECT_TRUE(ExecuteFiscalReport(run.ctx(), false));
    EXPECT_TRUE(ExecuteClearFileReparti(run.ctx()));
    files = run.End();
    EXPECT_EQ(reg.emulator().Snapshot().counters.closures, closures + 1);
    if (folder) {
      EXPECT_TRUE(files.folders.count(aside));
    } else {
      EXPECT_EQ(files.contents[aside], "garbage\r\n");
    }
    EXPECT_EQ(files.contents[RecordPath() + ".bad-1"], "an earlier one\r\n");
    EXPECT_EQ(files.contents[RecordPath()].rfind("ZUVNOLVA-ONCE|", 0), 0u);
    for (const char* journal : {"SRW_ERR.TXT", "SRW_LOG.TXT"}) {
      const std::vector<std::string> lines = Lines(files, journal);
      EXPECT_EQ(lines.size(), 1u) << journal;
      for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind(RecordPath() + ": ", 0), 0u) << line;
        EXPECT_NE(line.find("set aside as " + aside), std::string::npos) << line;
      }
    }
  }
}

// The rule beside it: a record the file system cannot read (it may be whole on the disk, or its
// read fails after any line), or cannot write, or whose place cannot be cleared, keeps refusing
// the Z and the clearing (NOTOK, nothing done, nothing lost, no second Z), and the error journal
// names the record and says why at each refusal.
TEST(OnceActsTest, ARecordThatCannotBeReadSavedOrSetAsideRefusesTheActs) {
  // Breaks the record as breakit says, runs both acts and checks that they were refused; returns
  // the failures the files injected (a read sweep's last run meets none, and runs the acts).
  const auto refused = [](const std::function<void(platform::MemoryFiles&)>& breakit, const char* why) {
    auto loop = platform::NewSystemMessageLoop();
    emulator::RegisterImage img = DefaultImage();
    for (auto& [n, d] : img.departments.records) d.totals.amount = 500 + n;
    TestRegister reg(img);
    platform::MemoryFiles files;
    {
      LauncherRun earlier(*loop, reg, files);  // a record exists
      EXPECT_TRUE(ExecuteFiscalReport(earlier.ctx(), false));
      files = earlier.End();
    }
    const std::int64_t closures = reg.emulator().Snapshot().counters.closures;
    breakit(files);
    const std::string record = files.contents[RecordPath()];
    LauncherRun run(*loop, reg, files);
    const bool z = ExecuteFiscalReport(run.ctx(), false);
    const bool cleared = ExecuteClearFileReparti(run.ctx());
    files = run.End();
    if (files.fail_reads_after >= 0 && files.injected == 0) return 0;
    EXPECT_FALSE(z);
    EXPECT_FALSE(cleared);
    const emulator::RegisterImage after = reg.emulator().Snapshot();
    EXPECT_EQ(after.counters.closures, closures);
    for (const auto& [n, d] : after.departments.records) EXPECT_EQ(d.totals.amount, 500 + n) << n;
    EXPECT_EQ(files.contents[RecordPath()], record);
    const std::vector<std::string> errors = Lines(files, "SRW_ERR.TXT");
    EXPECT_EQ(errors.size(), 2u);  // one per refused act
    for (std::size_t i = 0; i < errors.size(); ++i) {
      EXPECT_NE(errors[i].find(RecordPath()), std::string::npos) << errors[i];
      EXPECT_NE(errors[i].find(why), std::string::npos) << errors[i];
      EXPECT_NE(errors[i].find(i == 0 ? "Z report not sent" : "department totals clearing not sent"), std::string::npos)
          << errors[i];
    }
    return files.injected;
  };
  struct Case {
    const char* name;
    void (*breakit)(platform::MemoryFiles&);
    const char* why;
  } cases[] = {
      {"unreadable", [](platform::MemoryFiles& f) { f.unreadable.insert(RecordPath()); }, "cannot open for reading"},
      {"unwritable", [](platform::MemoryFiles& f) { f.unwritable.insert(RecordPath()); }, "cannot open for writing"},
      {"unreplaceable", [](platform::MemoryFiles& f) { f.unreplaceable.insert(RecordPath()); }, "cannot replace"},
      {"garbage that cannot be moved",
       [](platform::MemoryFiles& f) {
         f.contents[RecordPath()] = "garbage\r\n";
         f.unrenamable.insert(RecordPath());
       },
       "cannot rename"},
      {"garbage and no name left for it",
       [](platform::MemoryFiles& f) {
         f.contents[RecordPath()] = "garbage\r\n";
         for (int n = 1; n <= 9; ++n) f.contents[RecordPath() + ".bad-" + std::to_string(n)] = "";
       },
       "remove them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refused(c.breakit, c.why);
  }
  const int met = platform::SweepFileFaults(
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        return refused([&](platform::MemoryFiles& f) { fault.Arm(f); }, "read failed");
      },
      {platform::FileFault::kRead});
  EXPECT_GE(met, 1);
}

// A record that cannot be read may hide an act that was done: nothing goes meanwhile, and once
// it reads again the act is resolved, not done again.
TEST(OnceActsTest, ALostActBehindAnUnreadableRecordIsResolvedOnceItReadsAgain) {
  auto loop = platform::NewSystemMessageLoop();
  emulator::ServerOptions options;
  options.hang_up_after_op = static_cast<int>(kit::Op::kFiscalClosureEnd);
  TestRegister reg(DefaultImage(), options);
  platform::MemoryFiles files;
  {
    LauncherRun first(*loop, reg, files);
    EXPECT_FALSE(ExecuteFiscalReport(first.ctx(), false));
    files = first.End();
  }
  const std::int64_t closures = reg.emulator().Snapshot().counters.closures;
  {
    platform::MemoryFiles broken = files;
    broken.unreadable.insert(RecordPath());
    LauncherRun run(*loop, reg, broken);
    EXPECT_FALSE(ExecuteFiscalReport(run.ctx(), false));
    EXPECT_FALSE(ExecuteClearFileReparti(run.ctx()));
    EXPECT_EQ(run.End().contents[RecordPath()], files.contents[RecordPath()]);  // left as it was
  }
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, closures);
  LauncherRun repeat(*loop, reg, files);
  EXPECT_TRUE(ExecuteFiscalReport(repeat.ctx(), false));
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, closures);
  repeat.End();
}

// A register from before the extension: the acts work as they always did.
TEST(OnceActsTest, ARegisterWithoutTheExtensionWorksAsBefore) {
  auto loop = platform::NewSystemMessageLoop();
  emulator::ServerOptions options;
  options.without_once = true;
  TestRegister reg(DefaultImage(), options);
  const std::int64_t closures = reg.emulator().Snapshot().counters.closures;
  platform::MemoryFiles files;
  LauncherRun run(*loop, reg, files);
  EXPECT_TRUE(ExecuteFiscalReport(run.ctx(), false));
  EXPECT_TRUE(ExecuteClearFileReparti(run.ctx()));
  EXPECT_EQ(reg.emulator().Snapshot().counters.closures, closures + 1);
  EXPECT_TRUE(reg.emulator().Snapshot().once.clients.empty());
  run.End();
}

}  // namespace
}  // namespace zuv::driver::device
