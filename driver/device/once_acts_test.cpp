// The driver's acts across a lost line and across runs: a line that dies right after the
// register executed a Z report or a clearing of the department totals, before the answer
// arrived, and then the next run (a new host window and context on the same data folder, the
// same register) repeating the act.
#include "driver/device/once_acts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/device/connection.h"
#include "driver/device/fiscal.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_endpoint.h"
#include "kit/link_message.h"
#include "platform/message_loop.h"
#include "platform/path_style.h"

namespace zuv::driver::device {
namespace {

using kit::testing::DefaultImage;
using kit::testing::TestRegister;

// The record of acts in flight in the runs' data folder, in the platform's path style.
std::string RecordPath() {
  std::string path("dati");
  path.push_back(platform::NativePathStyle().separator);
  return path.append(kOnceFileName);
}

// One run of the launcher: its own host window and context on the data folder's files.
class LauncherRun {
 public:
  LauncherRun(platform::MessageLoop& loop, TestRegister& reg, const platform::MemoryFiles& files) {
    host_.files = files;
    SharedSettings& s = host_.settings;
    s.LauncherDataDir = "dati";
    s.ComBaudRate = 9600;
    s.ComParity.assign(1, 'N');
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

// A record of acts in flight that cannot be read might hide an act that was done: no act goes
// until it can be read.
TEST(OnceActsTest, NoActGoesWhileTheRecordCannotBeRead) {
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
    broken.contents[RecordPath()] = "garbage\r\n";
    LauncherRun run(*loop, reg, broken);
    EXPECT_FALSE(ExecuteFiscalReport(run.ctx(), false));
    EXPECT_FALSE(ExecuteClearFileReparti(run.ctx()));
    EXPECT_EQ(run.End().contents[RecordPath()], "garbage\r\n");  // left for a person to look at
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
