/*
 * Tests for the journals, the end marker and the naming helpers. The fixture shares in-memory
 * files, a fixed clock and a recording view through one RunEnvironment. The error journal and the
 * trace log append lines that each begin with a timestamp. Each function's result becomes a
 * pipe-separated end-marker entry. WriteEndMarker or EndProgram writes those entries, then
 * ENDNOLVA, through a temporary file that replaces the old marker. ShowStatus reaches the view
 * only when a window is in use.
 */
#include "launcher/journals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/testing/fake_driver.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::launcher {
namespace {

using testing::RecordingView;

// The end marker path the tests expect under the data folder C:\DATI.
constexpr const char* kEndMarker = "C:\\DATI\\ENDNOLVA.TXT";

class JournalsTest : public ::testing::Test {
 protected:
  JournalsTest() {
    // With the clock held at 14:25:01, every journal line starts with "20240305_142501 : ".
    clock_.SetNow({2024, 3, 5, 14, 25, 1});
    state_.dataDir = "C:\\DATI";
    state_.ERRFILE = "C:\\DATI\\SRW_ERR.TXT";
    state_.traceLogPath = "C:\\DATI\\SRW_LOG.TXT";
    // Trace lines are written only while TRACELOG is on.
    state_.options.TRACELOG = true;
    // A no-op pause, so that retries on a held file do not wait in the tests.
    env_.pause = [](std::uint32_t) {};
  }

  platform::MemoryFiles files_;
  platform::FakeClock clock_;
  RecordingView view_;
  // Declared after files_, clock_ and view_ because members are initialized in declaration order
  // and env_ refers to all three.
  RunEnvironment env_{files_, clock_, platform::kWindowsPathStyle, view_};
  LauncherState state_;
};

TEST_F(JournalsTest, ErrorJournalIsCreatedAtItsFirstLineAndKeptOpen) {
  WriteErrorLine(state_, env_, "ERR 03: CONNESSIONE INTERROTTA");
  // Each line reads the clock when it is written, so this one is stamped 142509.
  clock_.SetNow({2024, 3, 5, 14, 25, 9});
  WriteErrorLine(state_, env_, "second");
  EXPECT_EQ(files_.contents[state_.ERRFILE],
            "20240305_142501 : ERR 03: CONNESSIONE INTERROTTA\r\n20240305_142509 : second\r\n");
}

// The driver writes the upload records it could not send to the same file; an interrupted run's
// ERR 03 appends to it, so they are kept.
TEST_F(JournalsTest, ErrorJournalKeepsTheRefusedRecordsTheDriverWroteThisRun) {
  // A line already in the journal stays: the journal appends to the file rather than truncating
  // it.
  const std::string refused = "11|OLTRE|0,10| --> Error n.-2001\r\n";
  files_.contents[state_.ERRFILE] = refused;
  WriteErrorLine(state_, env_, "ERR 03: CONNESSIONE INTERROTTA");
  EXPECT_EQ(files_.contents[state_.ERRFILE], refused + "20240305_142501 : ERR 03: CONNESSIONE INTERROTTA\r\n");
}

TEST_F(JournalsTest, TraceLogIsAppendedToAndWritesNothingWithoutTracelog) {
  files_.contents[state_.traceLogPath] = "earlier run\r\n";
  WriteTraceLine(state_, env_, "STATUS: START CONNECTION");
  TraceResult(state_, env_, "REPORT_DOWN", "IVA", true, "C:\\DATI\\SRW_TOTIVA.TXT");
  // A failed result reads "NOT OK " with one trailing space and no File part. A passed one with a
  // path reads "OK  --> File: <path>".
  TraceResult(state_, env_, "FUNZIONE", "AZZERAMENTO FILE REPARTI", false, "");
  EXPECT_EQ(files_.contents[state_.traceLogPath],
            "earlier run\r\n"
            "20240305_142501 : STATUS: START CONNECTION\r\n"
            "20240305_142501 : REPORT_DOWN : IVA = OK  --> File: C:\\DATI\\SRW_TOTIVA.TXT\r\n"
            "20240305_142501 : FUNZIONE : AZZERAMENTO FILE REPARTI = NOT OK \r\n");

  // A default LauncherState has TRACELOG off, so neither call creates the file.
  LauncherState quiet;
  quiet.traceLogPath = "C:\\DATI\\QUIET.TXT";
  WriteTraceLine(quiet, env_, "STATUS: START CONNECTION");
  TraceResult(quiet, env_, "REPORT_DOWN", "IVA", true, "x");
  EXPECT_FALSE(files_.FileExists("C:\\DATI\\QUIET.TXT"));
}

TEST_F(JournalsTest, AJournalThatCannotBeOpenedLosesItsLinesAndNothingElse) {
  // Both journals refuse to open. The end marker below is still written in full.
  files_.unwritable = {state_.ERRFILE, state_.traceLogPath};
  WriteErrorLine(state_, env_, "ERR 02: CONNESSIONE NON AVVENUTA");
  WriteTraceLine(state_, env_, "STATUS: CONNECTION FAILURE");
  AddEndMarkerEntry(state_, 2, "REPORT_DOWN", "IVA", true, "");
  EndProgram(state_, env_);
  EXPECT_FALSE(files_.FileExists(state_.ERRFILE));
  // The entry was added with an empty path, so it has four fields.
  EXPECT_EQ(files_.contents[kEndMarker], "2|REPORT_DOWN|IVA|OK\r\nENDNOLVA\r\n");
}

TEST_F(JournalsTest, EndMarkerEntriesHaveFourFieldsWithoutPathAndFive) {
  struct Case {
    int code;
    const char* name;
    const char* label;
    bool ok;
    const char* path;
    const char* entry;
  };
  // An empty label still leaves its field, as in "100|REPORT_UP||NOTOK|...". An empty path drops
  // the fifth field.
  const Case cases[] = {
      {2, "REPORT_DOWN", "IVA", true, "C:\\DATI\\SRW_TOTIVA.TXT", "2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT"},
      {302, "FUNZIONE", "AZZERAMENTO FILE REPARTI", false, "", "302|FUNZIONE|AZZERAMENTO FILE REPARTI|NOTOK"},
      {100, "REPORT_UP", "", false, "C:\\DATI\\TMPLOADCONV0.TXT", "100|REPORT_UP||NOTOK|C:\\DATI\\TMPLOADCONV0.TXT"},
      {0, "REPORT_DOWN", "TOTALI_FISCALI", true, "", "0|REPORT_DOWN|TOTALI_FISCALI|OK"},
  };
  for (const Case& c : cases) {
    LauncherState s;
    AddEndMarkerEntry(s, c.code, c.name, c.label, c.ok, c.path);
    ASSERT_EQ(s.endMarkerEntries.size(), 1u);
    EXPECT_EQ(s.endMarkerEntries[0], c.entry);
    // With a single entry, AllEntriesOk follows that entry's OK flag.
    EXPECT_EQ(AllEntriesOk(s), c.ok) << c.entry;
  }
}

TEST_F(JournalsTest, EndMarkerHoldsTheEntriesInOrderThenEndnolvaReplacingTheOldOne) {
  // Stale content is replaced whole, not appended to.
  files_.contents[kEndMarker] = "stale\r\n";
  AddEndMarkerEntry(state_, 1, "REPORT_DOWN", "REPARTI", true, "C:\\DATI\\SRW_TOTREPARTI.TXT");
  state_.endMarkerEntries.push_back("");  // empty entries are left out
  AddEndMarkerEntry(state_, 302, "FUNZIONE", "AZZERAMENTO FILE REPARTI", false, "");
  EXPECT_TRUE(WriteEndMarker(state_, env_));
  EXPECT_EQ(files_.contents[kEndMarker],
            "1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_TOTREPARTI.TXT\r\n"
            "302|FUNZIONE|AZZERAMENTO FILE REPARTI|NOTOK\r\n"
            "ENDNOLVA\r\n");
  // After a successful write, only the marker remains; the temporary file is gone.
  EXPECT_EQ(files_.contents.size(), 1u) << "no temporary file left";
}

TEST_F(JournalsTest, EndMarkerAppearsWholeOrNotAtAll) {
  // Each pass builds its own files and environment, so every armed fault starts from an empty
  // folder.
  const int met = platform::SweepFileFaults(
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        platform::MemoryFiles files;
        fault.Arm(files);
        RunEnvironment env{files, clock_, platform::kWindowsPathStyle, view_};
        env.pause = [](std::uint32_t) {};
        LauncherState s;
        s.dataDir = "C:\\DATI";
        AddEndMarkerEntry(s, 2, "REPORT_DOWN", "IVA", true, "");
        const bool written = WriteEndMarker(s, env);
        // The marker counts as written exactly when no fault was injected.
        EXPECT_EQ(written, files.injected == 0);
        if (written) {
          EXPECT_EQ(files.contents[kEndMarker], "2|REPORT_DOWN|IVA|OK\r\nENDNOLVA\r\n");
        } else {
          EXPECT_FALSE(files.FileExists(kEndMarker));
        }
        // One file after success (the marker), none after a failure: the temporary file is removed
        // either way.
        EXPECT_EQ(files.contents.size(), written ? 1u : 0u) << "the temporary file goes";
        return files.injected;
      },
      {platform::FileFault::kWrite, platform::FileFault::kClose});
  EXPECT_EQ(met, 5);  // two lines of two writes each, and the close
  // The temporary file is written, but it may not replace the marker. The write fails and leaves
  // no file at all.
  files_.unreplaceable.insert(kEndMarker);
  EXPECT_FALSE(WriteEndMarker(state_, env_));
  EXPECT_TRUE(files_.contents.empty());
}

TEST_F(JournalsTest, EndProgramClosesTheJournalsAndWritesTheMarkerAlsoWithoutEntries) {
  WriteErrorLine(state_, env_, "ERR 01: CHIAVE ECR IN POSIZIONE ERRATA");
  WriteTraceLine(state_, env_, "STATUS: CHIAVE ECR IN POSIZIONE ERRATA");
  EndProgram(state_, env_);
  // EndProgram closes both journal handles.
  EXPECT_FALSE(state_.errorJournalHandle);
  EXPECT_FALSE(state_.traceLogHandle);
  // With no entries, the marker holds only ENDNOLVA.
  EXPECT_EQ(files_.contents[kEndMarker], "ENDNOLVA\r\n");
}

TEST_F(JournalsTest, StatusTextShowsOnlyInManualModeOrAShownAutomaticRun) {
  // Neither manual mode nor a shown window: the view gets nothing.
  ShowStatus(state_, env_, "Connessione avvenuta");
  EXPECT_TRUE(view_.events.empty());
  state_.options.ATTESAOKMANUALE = true;
  ShowStatus(state_, env_, "Connessione avvenuta");
  // The status text is followed by a refresh.
  EXPECT_EQ(view_.events, (std::vector<std::string>{"status:Connessione avvenuta", "refresh"}));
  view_.events.clear();
  state_.options.ATTESAOKMANUALE = false;
  env_.windowShown = true;
  ShowStatus(state_, env_, "REPARTI");
  EXPECT_EQ(view_.events, (std::vector<std::string>{"status:REPARTI", "refresh"}));
}

// The stamp "_YYYYMMDD_HHMM" goes before the last dot of the whole path, and seconds are dropped
// (14:07:59 gives 1407). With no dot, ".TXT" is added. A dot in a folder name counts, as with
// DATI.V1.
TEST(StampedFileNameTest, PutsDateAndTimeBeforeTheLastDot) {
  platform::FakeClock clock;
  clock.SetNow({2024, 3, 5, 14, 7, 59});
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\DATI\\SRW_OUT.TXT", "C:\\DATI\\SRW_OUT_20240305_1407.TXT"},
      {"C:\\DATI\\OUT", "C:\\DATI\\OUT_20240305_1407.TXT"},
      {"C:\\DATI.V1\\OUT", "C:\\DATI_20240305_1407.V1\\OUT"},
      {"C:\\DATI\\A.B.LOG", "C:\\DATI\\A.B_20240305_1407.LOG"},
      {"", "_20240305_1407.TXT"},
  };
  for (const auto& [path, stamped] : cases) EXPECT_EQ(StampedFileName(path, clock), stamped) << path;
  clock.SetNow({2024, 12, 31, 9, 5, 0});
  // A second clock reading, 09:05 on 31 December, gives 20241231_0905.
  EXPECT_EQ(StampedFileName("OUT.TXT", clock), "OUT_20241231_0905.TXT") << "each call reads the clock";
}

TEST(JournalStampTest, IsDateUnderscoreTimeColon) {
  // Unlike StampedFileName, the journal stamp keeps the seconds and ends with " : ".
  EXPECT_EQ(JournalStamp({2024, 3, 5, 14, 25, 1}), "20240305_142501 : ");
  EXPECT_EQ(JournalStamp({2025, 1, 9, 0, 0, 0}), "20250109_000000 : ");
}

}  // namespace
}  // namespace zuv::launcher
