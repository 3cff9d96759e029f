// The electronic journal download against the emulated register, in a context of the test's
// own (files in memory): the file's name and folder, both passes, the receipt range, the
// inactivity time-out in either pass, a register that stops answering, bad input and files
// that cannot be written. The download runs on a fake loop: its idle limit and the pause after
// each pass take the loop's time, which passes only once the line has nothing more in hand.
#include "driver/device/journal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/connection.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_timing.h"
#include "platform/fake/fake_message_loop.h"
#include "platform/fake/fault_sweep.h"

namespace zuv::driver::device {
namespace {

using emulator::DocKind;
using emulator::JournalDoc;
using kit::testing::DefaultImage;
using kit::testing::TestRegister;

TEST(ExtractPathTest, TheFolderWithItsSeparator) {
  struct Case {
    const platform::PathStyle* style;
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {&platform::kWindowsPathStyle, "C:\\dati\\SRW_OUT.TXT", "C:\\dati\\"},
      {&platform::kWindowsPathStyle, "C:\\SRW_OUT.TXT", "C:\\"},
      {&platform::kWindowsPathStyle, "dati\\", "dati\\"},
      {&platform::kWindowsPathStyle, "SRW_OUT.TXT", "SRW_OUT.TXT\\"},  // no separator: a folder of that name
      {&platform::kWindowsPathStyle, "", "\\"},
      {&platform::kWindowsPathStyle, "/tmp/dati/SRW_OUT.TXT", "/tmp/dati/SRW_OUT.TXT\\"},
      {&platform::kPosixPathStyle, "/tmp/dati/SRW_OUT.TXT", "/tmp/dati/"},
      {&platform::kPosixPathStyle, "SRW_OUT.TXT", "SRW_OUT.TXT/"},
      {&platform::kPosixPathStyle, "C:\\dati\\SRW_OUT.TXT", "C:\\dati\\SRW_OUT.TXT/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractPath(c.path, *c.style), c.folder) << c.path;
}

TEST(JournalFileNameTest, DatesAndReceiptNumbers) {
  EXPECT_EQ(JournalFileName("01032010", "31032010"), "DFGE_20100301_20100331.txt");
  EXPECT_EQ(JournalFileName("01032010", "01032010", 5, 120), "DFGE_20100301_20100301_0005_0120.txt");
  EXPECT_EQ(JournalFileName("01032024", "01032024", 7, 7), "DFGE_20240301_20240301_0007_0007.txt");
  EXPECT_EQ(JournalFileName("01032024", "01032024", 0, 12345), "DFGE_20240301_20240301_0000_12345.txt");
}

TEST(JournalDayTest, PartsByPositionAndCalendarDays) {
  struct Case {
    const char* text;
    int day, month, year;
    bool calendar;
  };
  const Case cases[] = {
      {"01032024", 1, 3, 2024, true},  {"29022024", 29, 2, 2024, true}, {"29022023", 29, 2, 2023, false},
      {"31022024", 31, 2, 2024, false}, {"31042024", 31, 4, 2024, false}, {"00002024", 0, 0, 2024, false},
      {"01132024", 1, 13, 2024, false}, {"0103", 1, 3, 0, false},      {"AB032024", 0, 3, 2024, false},
      {"1a032024", 1, 3, 2024, true},  {"", 0, 0, 0, false},            {"31122099", 31, 12, 2099, true},
  };
  for (const Case& c : cases) {
    const JournalDay d = ParseJournalDay(c.text);
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
    EXPECT_EQ(IsCalendarDay(d), c.calendar) << c.text;
  }
}

JournalDoc Doc(int date, int closure, int number, DocKind kind, std::vector<std::string> lines) {
  JournalDoc d;
  d.date = date;
  d.closure = closure;
  d.number = number;
  d.kind = kind;
  d.lines = std::move(lines);
  return d;
}

// A journal around the first days of March 2024, with a document before and after them.
emulator::RegisterImage JournalImage() {
  emulator::RegisterImage img = DefaultImage();
  img.journal = {
      Doc(20240229, 10, 1, DocKind::kFiscal, {"PRIMA 1"}),
      Doc(20240301, 11, 1, DocKind::kFiscal, {"SCONTRINO 1", "TOTALE    1,00"}),
      Doc(20240301, 11, 2, DocKind::kNonFiscal, {"NON FISCALE 2"}),
      Doc(20240301, 11, 3, DocKind::kInvoice, {"FATTURA 3", "CAFF\xC8 0,90"}),  // Windows-1252, as it is
      Doc(20240302, 11, 4, DocKind::kZReport, {"CHIUSURA GIORNALIERA"}),
      Doc(20240303, 12, 1, DocKind::kFiscal, {"SCONTRINO 1 DEL 3"}),
      Doc(20240306, 12, 2, DocKind::kFiscal, {"DOPO 2"}),
  };
  return img;
}

// Pass 1 (fiscal documents), then pass 2 (the others), of 1 to 3 March.
const std::string kPass1 = "SCONTRINO 1\r\nTOTALE    1,00\r\nFATTURA 3\r\nCAFF\xC8 0,90\r\nSCONTRINO 1 DEL 3\r\n";
const std::string kPass2 = "NON FISCALE 2\r\nCHIUSURA GIORNALIERA\r\n";

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    SettleOn(host_);
    SharedSettings& s = host_.settings;
    s.ComBaudRate = 9600;
    s.ComParity = "N";
    s.ComDataBit = 8;
    s.ComStopBit = 1;
    s.OutputFilePath = "out/SRW_OUT.TXT";
  }

  // The loop lets time pass once host's line has nothing more in hand.
  void SettleOn(testing::ProcedureHost& host) {
    loop_.SetSettle([&host] { host.SettleLine(); });
  }
  void Open(TestRegister& reg, kit::LinkTiming timing = {}) { Open(reg, loop_, timing); }
  void Open(TestRegister& reg, platform::MessageLoop& loop, kit::LinkTiming timing = {}) {
    host_.Load(loop, reg.Opener(0, timing));
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    host_.files.contents.clear();  // the identification file
  }
  const DriverContext& ctx() { return host_.ctx(); }
  kit::PortakDev& Device() { return *host_.form().PortakDev1; }
  std::string File(const std::string& path) const {
    auto it = host_.files.contents.find(path);
    return it == host_.files.contents.end() ? "(missing)" : it->second;
  }
  // The state of the journal reception after a download, whatever its end.
  void ExpectIdle() {
    EXPECT_FALSE(host_.settings.JournalReceiving);
    EXPECT_EQ(host_.settings.JournalFile, nullptr);
  }

  platform::FakeClock clock_;
  platform::FakeMessageLoop loop_{clock_};
  // POSIX path style on every system: the files are MemoryFiles named with "/".
  testing::ProcedureHost host_{platform::kPosixPathStyle};  // after the loop: its form goes first
};

TEST_F(JournalTest, ADateRangeGivesBothPassesOfItsDocumentsOnly) {
  TestRegister reg(JournalImage());
  host_.Load(loop_, reg.Opener());  // the download opens the line itself
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), kPass1 + kPass2);
  EXPECT_EQ(host_.files.contents.size(), 1u);
  EXPECT_TRUE(Device().PortOpen());
  ExpectIdle();
}

TEST_F(JournalTest, AReceiptRangeTakesTheDayOfDataIOnly) {
  struct Case {
    const char* data_f;
    std::int16_t from, to;
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"01032024", 2, 3, "out/DFGE_20240301_20240301_0002_0003.txt", "FATTURA 3\r\nCAFF\xC8 0,90\r\nNON FISCALE 2\r\n"},
      // DataF only names the file: the receipts are those of 1 March.
      {"03032024", 1, 1, "out/DFGE_20240301_20240303_0001_0001.txt", "SCONTRINO 1\r\nTOTALE    1,00\r\n"},
      {"01032024", 7, 12345, "out/DFGE_20240301_20240301_0007_12345.txt", ""},
      // A reversed or negative range is asked for as it is: no receipt, an empty file.
      {"01032024", 5, 2, "out/DFGE_20240301_20240301_0005_0002.txt", ""},
      {"01032024", -1, -3, "out/DFGE_20240301_20240301_-0001_-0003.txt", ""},
      {"01032024", -1, 2, "out/DFGE_20240301_20240301_-0001_0002.txt",
       "SCONTRINO 1\r\nTOTALE    1,00\r\nNON FISCALE 2\r\n"},
  };
  TestRegister reg(JournalImage());
  Open(reg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(GetDeviceDGFE_forDatesNumSco(ctx(), "01032024", c.data_f, c.from, c.to));
    EXPECT_EQ(File(c.name), c.content);
    ExpectIdle();
  }
}

TEST_F(JournalTest, BlanksAroundTheDatesAreDropped) {
  // A configuration line keeps its trailing blanks; the day and the name are those of the digits.
  TestRegister reg(JournalImage());
  Open(reg);
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01032024  ", " 03032024"));
  EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), kPass1 + kPass2);
  EXPECT_TRUE(GetDeviceDGFE_forDatesNumSco(ctx(), "01032024 ", "01032024  ", 2, 3));
  EXPECT_EQ(File("out/DFGE_20240301_20240301_0002_0003.txt"), "FATTURA 3\r\nCAFF\xC8 0,90\r\nNON FISCALE 2\r\n");
  EXPECT_EQ(host_.files.contents.size(), 2u);
}

TEST_F(JournalTest, EndEventsAloneGiveAnEmptyFileAndTrue) {
  TestRegister reg(JournalImage());
  Open(reg);
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01012024", "31012024"));
  EXPECT_EQ(File("out/DFGE_20240101_20240131.txt"), "");
}

TEST_F(JournalTest, TheFileIsCreatedAnewInTheFolderOfTheOutputFile) {
  TestRegister reg(JournalImage());
  Open(reg);
  host_.files.contents["out/DFGE_20240301_20240303.txt"] = "VECCHIO\r\n";
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), kPass1 + kPass2);

  // The procedure itself appends when asked to.
  EXPECT_TRUE(LetturaDatiDGFE_ForDates(ctx(), "out/X.txt", 1, 3, 2024, 1, 3, 2024, false));
  EXPECT_TRUE(LetturaDatiDGFE_ForDates(ctx(), "out/X.txt", 2, 3, 2024, 2, 3, 2024, true));
  EXPECT_EQ(File("out/X.txt"),
            "SCONTRINO 1\r\nTOTALE    1,00\r\nFATTURA 3\r\nCAFF\xC8 0,90\r\nNON FISCALE 2\r\nCHIUSURA GIORNALIERA\r\n");

  // Without a separator the output path names the folder.
  host_.settings.OutputFilePath = "uscita";
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "03032024", "03032024"));
  EXPECT_EQ(File("uscita/DFGE_20240303_20240303.txt"), "SCONTRINO 1 DEL 3\r\n");
}

TEST_F(JournalTest, WindowsNamesUseTheBackslash) {
  TestRegister reg(JournalImage());
  testing::ProcedureHost host(platform::kWindowsPathStyle);
  host.settings.ComBaudRate = 9600;
  host.settings.ComParity = "N";
  host.settings.ComDataBit = 8;
  host.settings.ComStopBit = 1;
  host.settings.OutputFilePath = "C:\\dati\\SRW_OUT.TXT";
  host.Load(loop_, reg.Opener());
  SettleOn(host);
  EXPECT_TRUE(GetDeviceDGFE_forDates(host.ctx(), "03032024", "03032024"));
  SettleOn(host_);
  ASSERT_EQ(host.files.contents.size(), 1u);
  EXPECT_EQ(host.files.contents.begin()->first, "C:\\dati\\DFGE_20240303_20240303.txt");
}

TEST_F(JournalTest, ARefusedAttachKeepsTheLineAndMakesNoFile) {
  emulator::ServerOptions options;
  options.engine.refuse_attach = true;
  TestRegister reg(JournalImage(), options);
  Open(reg);
  EXPECT_FALSE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  EXPECT_FALSE(GetDeviceDGFE_forDatesNumSco(ctx(), "01032024", "01032024", 1, 3));
  EXPECT_TRUE(host_.files.contents.empty());
  EXPECT_TRUE(Device().PortOpen());  // a refusal is no lost line
  ExpectIdle();
}

TEST_F(JournalTest, BadInputFailsAndWritesNothing) {
  struct Case {
    const char* name;
    const char* data_i;
    const char* data_f;
    bool receipts;
    std::int32_t from, to;
  };
  const Case cases[] = {
      {"31 February", "31022024", "31032024", false, 0, 0},
      {"day and month zero", "00002024", "31032024", false, 0, 0},
      {"end not a date", "01032024", "32032024", false, 0, 0},
      {"letters", "0103ABCD", "31032024", false, 0, 0},
      {"letter in the day", "1a032024", "31032024", false, 0, 0},
      {"too short", "010324", "31032024", false, 0, 0},
      {"separators", "1/032024", "01/03/24", false, 0, 0},
      {"climbing out of the folder", "01032024", "../../..", false, 0, 0},
      {"receipt beyond 16 bits", "01032024", "01032024", true, 1, 40000},
      {"receipts on no date", "30022024", "30022024", true, 1, 3},
      {"receipts, DataF not a date name", "01032024", "..\\x", true, 1, 3},
  };
  TestRegister reg(JournalImage());
  Open(reg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.receipts ? GetDeviceDGFE_forDatesNumSco(ctx(), c.data_i, c.data_f, c.from, c.to)
                            : GetDeviceDGFE_forDates(ctx(), c.data_i, c.data_f));
    EXPECT_TRUE(host_.files.contents.empty());
    ExpectIdle();
  }
  EXPECT_TRUE(Device().PortOpen());
}

TEST_F(JournalTest, AFileThatCannotBeWrittenFails) {
  TestRegister reg(JournalImage());
  Open(reg);
  // The folder is missing or read-only: the file cannot be created.
  host_.files.unwritable.insert("out/DFGE_20240301_20240303.txt");
  EXPECT_FALSE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), "(missing)");
  ExpectIdle();

  // The next download is whole.
  host_.files.unwritable.clear();
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), kPass1 + kPass2);
}

// A register that breaks the transfer off after some chunks (one line each) sends no end event:
// the pass ends by the inactivity limit, the lines received stay, the result is false, and pass
// 2 is not asked for after a time-out in pass 1. On the loop's time the download takes the
// limit, after the pause that follows a whole pass 1.
TEST_F(JournalTest, ATimeOutInEitherPassKeepsTheLinesReceived) {
  struct Case {
    const char* name;
    int break_after;
    std::string kept;
    std::vector<int> passes_asked;
  };
  const Case cases[] = {
      {"pass 1", 2, "SCONTRINO 1\r\nTOTALE    1,00\r\n", {1}},
      {"pass 2", 6, kPass1 + "NON FISCALE 2\r\n", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto passes = std::make_shared<std::vector<int>>();
    emulator::ServerOptions options;
    options.engine.journal_chunk = 1;
    options.engine.journal_break_after_chunks = c.break_after;
    options.engine.on_journal_request = [passes](int pass) { passes->push_back(pass); };
    TestRegister reg(JournalImage(), options);
    Open(reg);
    const std::uint32_t start = clock_.TickCount();
    EXPECT_FALSE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
    const std::uint32_t took = clock_.TickCount() - start;
    EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), c.kept);
    EXPECT_EQ(took, kJournalIdleLimitMs + (c.passes_asked.size() - 1) * kJournalPassPauseMs);
    EXPECT_EQ(host_.settings.JournalIdleTicks, kJournalIdleTickLimit);
    EXPECT_EQ(*passes, c.passes_asked);
    ExpectIdle();
  }
}

// The loop of the test as the device object sees it, for a register that is slow to deliver its
// journal: what the line's thread posts reaches the loop's thread, in its order, first_lines_ms
// of the loop's time after it arrived when it is the first post after a journal request (the
// register looks for the first lines), else between_lines_ms after the post before it.
class LateLines final : public platform::MessageLoop {
 public:
  LateLines(platform::FakeMessageLoop& loop, std::uint32_t first_lines_ms, std::uint32_t between_lines_ms)
      : loop_(loop), first_lines_ms_(first_lines_ms), between_lines_ms_(between_lines_ms) {}
  // The register took a journal request (any thread).
  void Requested() { requested_ = true; }

  void Post(Callback callback) override {
    loop_.Post([this, callback = std::move(callback)]() mutable { Arrive(std::move(callback)); });
  }
  void ProcessPending() override { loop_.ProcessPending(); }
  void WaitForEvent(std::uint32_t timeout_ms) override { loop_.WaitForEvent(timeout_ms); }
  TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override {
    return loop_.SetTimer(interval_ms, std::move(callback));
  }
  void KillTimer(TimerId id) override { loop_.KillTimer(id); }
  WatchId AddWatch(IoHandle handle, Callback callback) override { return loop_.AddWatch(handle, std::move(callback)); }
  void RemoveWatch(WatchId id) override { loop_.RemoveWatch(id); }
  const platform::Clock& clock() const override { return loop_.clock(); }

 private:
  // On the loop's thread, as the post arrives.
  void Arrive(Callback callback) {
    const std::uint32_t now = loop_.clock().TickCount();
    const std::uint32_t delay = requested_.exchange(false) ? first_lines_ms_ : between_lines_ms_;
    due_ = (held_.empty() ? now : due_) + delay;
    if (due_ == now) {
      callback();
      return;
    }
    held_.push_back(std::move(callback));
    loop_.RunAfter(due_ - now, [this] {  // in the order of the posts: their due ticks never go back
      Callback next = std::move(held_.front());
      held_.pop_front();
      next();
    });
  }

  platform::FakeMessageLoop& loop_;
  const std::uint32_t first_lines_ms_;
  const std::uint32_t between_lines_ms_;
  std::atomic<bool> requested_{false};
  std::deque<Callback> held_;
  std::uint32_t due_ = 0;  // when the last post held is delivered
};

// The inactivity limit is about five seconds: a register that takes up to four seconds to find
// the first lines of each pass still gives the whole journal; one that takes six times out.
TEST_F(JournalTest, TheInactivityLimitIsAboutFiveSeconds) {
  struct Case {
    std::uint32_t first_lines_ms;
    bool whole;
  };
  const Case cases[] = {{4000, true}, {6000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_lines_ms) + " ms to the first lines");
    platform::FakeClock clock;
    platform::FakeMessageLoop loop(clock);
    loop.SetSettle([this] { host_.SettleLine(); });
    LateLines late(loop, c.first_lines_ms, 0);
    emulator::ServerOptions options;
    options.journal_first_lines_ms = 1;  // the line says WORKING while the register looks
    options.engine.on_journal_request = [&late](int) { late.Requested(); };
    TestRegister reg(JournalImage(), options);
    Open(reg, late);
    EXPECT_EQ(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"), c.whole);
    EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), c.whole ? kPass1 + kPass2 : "");
    ExpectIdle();
    host_.Unload();
  }
}

// Every file failure in turn, the close after good writes included: the download reads true
// only with the whole file, never with lines missing; a full disk keeps the lines written
// before it and stops the transfer, so that the next download is whole.
TEST_F(JournalTest, EveryFileFailureFailsTheDownload) {
  TestRegister reg(JournalImage());
  Open(reg);
  const std::string whole = "SCONTRINO 1 DEL 3\r\nCHIUSURA GIORNALIERA\r\n";  // pass 1, pass 2
  const int met = platform::SweepFileFaults(host_.files, [&](const platform::FileFault& fault) {
    SCOPED_TRACE(fault.Name());
    host_.files.contents.clear();
    fault.Arm(host_.files);
    const bool ok = GetDeviceDGFE_forDates(ctx(), "02032024", "03032024");
    EXPECT_EQ(ok, host_.files.injected == 0);
    if (ok) {
      EXPECT_EQ(File("out/DFGE_20240302_20240303.txt"), whole);
    } else if (fault.kind == platform::FileFault::kWrite) {
      EXPECT_EQ(File("out/DFGE_20240302_20240303.txt"), platform::WrittenBefore(whole, fault.after));
    }
    ExpectIdle();
  });
  EXPECT_EQ(met, 5);  // two lines of two writes each, and the close
}

TEST_F(JournalTest, ARegisterThatStopsAnsweringMidJournalTimesOut) {
  emulator::ServerOptions options;
  options.engine.journal_chunk = 1;
  options.silent_after = 6;  // attach, status, request and a few lines; then nothing
  TestRegister reg(JournalImage(), options);
  kit::LinkTiming timing = kit::testing::FastTiming();
  timing.max_tries = 2;  // the pull, the abort and the detach give up: sooner
  host_.Load(loop_, reg.Opener(0, timing));
  EXPECT_FALSE(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"));
  const std::string kept = File("out/DFGE_20240301_20240303.txt");
  EXPECT_NE(kept, "(missing)");
  EXPECT_EQ(kPass1.substr(0, kept.size()), kept);  // a beginning of pass 1, whole lines
  ExpectIdle();
}

// The line lost in the middle of a pass: the device object says so at once (no wait for the
// idle limit), and the transfer starts again from its first pass into a fresh file over the
// healed line; a line that does not come back fails the download.
TEST_F(JournalTest, ALineLostMidJournalStartsTheTransferAgain) {
  for (bool comes_back : {true, false}) {
    SCOPED_TRACE(comes_back ? "the line comes back" : "the line never comes back");
    emulator::ServerOptions options;
    options.engine.journal_chunk = 1;
    options.hang_up_after_op = static_cast<int>(kit::Op::kJournalNext);  // once
    TestRegister reg(JournalImage(), options);
    kit::LineOpener to_register = reg.Opener();
    int openings = 0;
    host_.Load(loop_, [&](int port, const std::string& settings, std::string* error) {
      if (++openings > 1 && !comes_back) {
        *error = "port 1: no such device";
        return kit::OpenedLine{};
      }
      return to_register(port, settings, error);
    });
    kit::Healing healing;
    healing.waits_ms = {0};
    Device().SetHealing(healing);
    ASSERT_TRUE(OpenDevice(ctx(), 1));
    host_.files.contents.clear();
    EXPECT_EQ(GetDeviceDGFE_forDates(ctx(), "01032024", "03032024"), comes_back);
    if (comes_back) {
      EXPECT_EQ(File("out/DFGE_20240301_20240303.txt"), kPass1 + kPass2);
      EXPECT_EQ(reg.openings().size(), 2u);
      EXPECT_TRUE(IsPortOpen(ctx()));
    } else {
      EXPECT_FALSE(IsPortOpen(ctx()));  // the caller learns that the line was lost
    }
    EXPECT_FALSE(host_.settings.JournalLineLost);
    ExpectIdle();
    host_.Unload();
  }
}

TEST_F(JournalTest, LinesAfterTheFileClosedAreDropped) {
  TestRegister reg(JournalImage());
  Open(reg);
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "03032024", "03032024"));
  host_.form().TallexCtl1_DataFromEJ("IN RITARDO");
  host_.form().TallexCtl1_EndDataFromEJ();
  EXPECT_EQ(File("out/DFGE_20240303_20240303.txt"), "SCONTRINO 1 DEL 3\r\n");
  EXPECT_EQ(host_.files.contents.size(), 1u);
}

// A journal that takes longer than the inactivity limit comes whole: the limit counts from the
// last line, not from the request. The register is on a paced 9600-baud line, and its answers
// reach the loop each a little less than the limit of the loop's time after the one before.
TEST_F(JournalTest, ALongJournalIsNeverCutWhileLinesKeepComing) {
  emulator::RegisterImage img = JournalImage();
  img.journal.clear();
  std::string expected;
  for (int n = 1; n <= 12; ++n) {
    std::vector<std::string> lines;
    for (int l = 0; l < 8; ++l) lines.push_back("DOC " + std::to_string(n) + " RIGA " + std::to_string(l));
    for (const auto& line : lines) expected += line + "\r\n";
    img.journal.push_back(Doc(20240301, 11, n, DocKind::kFiscal, std::move(lines)));
  }
  emulator::ServerOptions options;
  options.pace = true;
  options.baud = 9600;
  TestRegister reg(img, options);
  platform::FakeClock clock;
  platform::FakeMessageLoop loop(clock);
  loop.SetSettle([this] { host_.SettleLine(); });
  const std::uint32_t kLate = kJournalIdleLimitMs - 1000;
  LateLines late(loop, kLate, kLate);
  Open(reg, late, kit::LinkTiming::ForLine(9600));
  const std::uint32_t start = clock.TickCount();
  EXPECT_TRUE(GetDeviceDGFE_forDates(ctx(), "01032024", "01032024"));
  const std::uint32_t took = clock.TickCount() - start;
  EXPECT_EQ(File("out/DFGE_20240301_20240301.txt"), expected);
  // Pass 1 alone lasted longer than the limit (pass 2 has only its end, kLate late).
  EXPECT_GT(took - kLate - 2 * kJournalPassPauseMs, kJournalIdleLimitMs);
  host_.Unload();  // the form goes before its loop
}

}  // namespace
}  // namespace zuv::driver::device
