#include "launcher/launch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launcher/testing/fake_driver.h"
#include "launcher/journals.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/memory_files.h"
#include "platform/fake/recording_messages.h"

namespace zuv::launcher {
namespace {

using testing::FakeDriver;
using testing::RecordingView;

constexpr const char* kConfig = "C:\\ZUV\\NOLVACNF.INI";
constexpr const char* kEnd = "C:\\ZUV\\ENDNOLVA.TXT";
constexpr const char* kErr = "C:\\ZUV\\SRW_ERR.TXT";

// A whole process in memory: start-up from the configuration file, the run, EndProgram.
class LaunchTest : public ::testing::Test {
 protected:
  LaunchResult Launch(const std::string& config, const std::string& tail = "") {
    files_.contents[kConfig] = config;
    state_ = LauncherState{};
    state_.programDir = "C:\\ZUV";
    StartupEnvironment startup{files_,
                               messages_,
                               clock_,
                               platform::kWindowsPathStyle,
                               [] { return false; },
                               [] { return std::string(); },
                               [this](const std::string& dataDir) {
                                 return ApplyDriverDefaults(state_, with_driver_ ? &driver_ : nullptr, dataDir);
                               }};
    RunEnvironment run{files_, clock_, platform::kWindowsPathStyle, view_,
                       with_driver_ ? &driver_ : nullptr};
    run.pause = [this](std::uint32_t ms) {
      pauses_.push_back(ms);
      if (on_pause_) on_pause_();
    };
    LaunchServices services{startup, run, [this](const std::string& dataDir) {
                              locked_ = dataDir;
                              return lock_;
                            }};
    if (window_) services.runMainWindow = window_;
    if (automatic_window_) services.runAutomaticWindow = automatic_window_;
    return zuv::launcher::Launch(state_, tail, services);
  }

  platform::MemoryFiles files_;
  platform::RecordingMessages messages_;
  platform::FakeClock clock_;
  RecordingView view_;
  FakeDriver driver_{&files_};
  bool with_driver_ = true;
  FolderLock lock_ = FolderLock::kTaken;
  std::string locked_;
  std::vector<std::uint32_t> pauses_;  // the waits between attempts on a held file
  std::function<void()> on_pause_;
  std::function<std::optional<LaunchResult>(LauncherState&, RunEnvironment&)> window_;
  std::function<std::optional<LaunchResult>(LauncherState&, RunEnvironment&)> automatic_window_;
  LauncherState state_;
};

constexpr const char* kDepartmentsToSl =
    "[CONFIGURAZIONE]\r\nCONVERSIONEOUTPUTINSL=SI\r\nTRACELOG=SI\r\n[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n";

TEST_F(LaunchTest, TypicalRunDepartmentsConvertedToSl) {
  files_.contents[kErr] = "old errors";
  files_.contents[kEnd] = "old marker";
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunOk);
  EXPECT_EQ(locked_, "C:\\ZUV");
  EXPECT_FALSE(files_.FileExists(kErr));
  EXPECT_EQ(files_.contents[kEnd], "1|REPORT_DOWN|REPARTI|OK|C:\\ZUV\\SRW_TOTREPARTI.TXT\r\nENDNOLVA\r\n");
  EXPECT_EQ(files_.contents["C:\\ZUV\\SRW_TOTREPARTI.TXT"], "GetDeviceDepartmentFile\r\n")
      << "the conversion read the temporary download";
  EXPECT_EQ(driver_.calls.front(), "SetDeviceDefaults(C:\\ZUV)");
}

TEST_F(LaunchTest, ExitStatusFollowsTheResults) {
  driver_.results["GetDeviceDepartmentFile"] = false;
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunFailed);
  EXPECT_EQ(files_.contents[kEnd], "1|REPORT_DOWN|REPARTI|NOTOK|C:\\ZUV\\SRW_TOTREPARTI.TXT\r\nENDNOLVA\r\n");

  driver_ = FakeDriver(&files_);
  driver_.status = 6;
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunFailed);
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
  EXPECT_NE(files_.contents[kErr].find("ERR 01: CHIAVE ECR IN POSIZIONE ERRATA\r\n"), std::string::npos);
}

TEST_F(LaunchTest, DriverThatCannotBeCreatedEndsWithErr02AndTheMarker) {
  with_driver_ = false;
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunFailed);
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
  EXPECT_NE(files_.contents[kErr].find(" : ERR 02: CONNESSIONE NON AVVENUTA\r\n"), std::string::npos);
}

TEST_F(LaunchTest, BusyDataFolderTouchesNothing) {
  lock_ = FolderLock::kBusy;
  files_.contents[kErr] = "the other run's errors";
  files_.contents[kEnd] = "the other run's marker";
  EXPECT_EQ(Launch(kDepartmentsToSl), kStartupEnded);
  EXPECT_EQ(files_.contents[kErr], "the other run's errors");
  EXPECT_EQ(files_.contents[kEnd], "the other run's marker");
  for (const std::string& c : driver_.calls) EXPECT_NE(c.rfind("OpenDevice", 0), 0u) << c;
}

// A data folder that cannot be locked ends start-up, and no earlier end marker is left for a
// polling host to take for this run's.
TEST_F(LaunchTest, UnusableDataFolderEndsAtOnceWithoutAnEarlierMarker) {
  lock_ = FolderLock::kUnusable;
  files_.contents[kEnd] = "1|REPORT_DOWN|REPARTI|OK\r\nENDNOLVA\r\n";
  EXPECT_EQ(Launch(kDepartmentsToSl), kStartupEnded);
  EXPECT_FALSE(files_.FileExists(kEnd));
  for (const std::string& c : driver_.calls) EXPECT_NE(c.rfind("OpenDevice", 0), 0u) << c;
}

// An earlier end marker that cannot be removed (the host holds it open without sharing
// deletion; a folder of that name) is tried again, then ends the process before any function:
// exit 3, the reason in the error journal and in a message, nothing done on the register.
TEST_F(LaunchTest, EarlierMarkerThatStaysEndsTheProcessBeforeAnyFunction) {
  const struct {
    const char* name;
    void (*plant)(platform::MemoryFiles&);
  } cases[] = {
      {"held open", [](platform::MemoryFiles& f) {
         f.contents[kEnd] = "1|REPORT_DOWN|REPARTI|OK\r\nENDNOLVA\r\n";
         f.undeletable.insert(kEnd);
       }},
      {"a folder", [](platform::MemoryFiles& f) { f.folders.insert(kEnd); }},
  };
  for (const auto& c : cases) {
    files_ = platform::MemoryFiles();
    driver_ = FakeDriver(&files_);
    messages_.shown.clear();
    pauses_.clear();
    c.plant(files_);
    EXPECT_EQ(Launch(kDepartmentsToSl), kRunFailed) << c.name;
    EXPECT_TRUE(driver_.CallsAfterConnection().empty()) << c.name;
    for (const std::string& call : driver_.calls) EXPECT_NE(call.rfind("OpenDevice", 0), 0u) << c.name << call;
    const std::string line = std::string("ERR 04: FILE NON CANCELLABILE: ") + kEnd + ": cannot delete";
    EXPECT_NE(files_.contents[kErr].find(line), std::string::npos) << c.name << files_.contents[kErr];
    ASSERT_EQ(messages_.shown.size(), 1u) << c.name;
    EXPECT_EQ(messages_.shown[0].rfind(line, 0), 0u) << messages_.shown[0];
    EXPECT_EQ(pauses_, std::vector<std::uint32_t>(kEndMarkerAttempts - 1, kEndMarkerPauseMs)) << c.name;
  }

  // Held for a moment only: the run goes on once it is gone.
  files_ = platform::MemoryFiles();
  driver_ = FakeDriver(&files_);
  messages_.shown.clear();
  pauses_.clear();
  files_.contents[kEnd] = "old";
  files_.undeletable.insert(kEnd);
  on_pause_ = [this] {
    if (pauses_.size() == 2) files_.undeletable.clear();
  };
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunOk);
  EXPECT_EQ(pauses_.size(), 2u);
  EXPECT_EQ(files_.contents[kEnd], "1|REPORT_DOWN|REPARTI|OK|C:\\ZUV\\SRW_TOTREPARTI.TXT\r\nENDNOLVA\r\n");
  EXPECT_TRUE(messages_.shown.empty());
}

// The end marker cannot be written (a full data folder; on Windows a host that holds the old
// one open, so it cannot be replaced): the host sees a failure, never silence with exit 0.
TEST_F(LaunchTest, EndMarkerThatCannotBeWrittenFailsTheProcessWithAMessage) {
  const struct {
    const char* name;
    std::set<std::string> platform::MemoryFiles::*refusal;
    bool journal_written;
  } cases[] = {
      {"cannot be created", &platform::MemoryFiles::unwritable, true},
      {"cannot replace the old one", &platform::MemoryFiles::unreplaceable, true},
      {"journal lost as well", &platform::MemoryFiles::unwritable, false},
  };
  for (const auto& c : cases) {
    files_ = platform::MemoryFiles();
    driver_ = FakeDriver(&files_);
    messages_.shown.clear();
    (files_.*c.refusal).insert(kEnd);
    if (!c.journal_written) files_.unwritable.insert(kErr);
    EXPECT_EQ(Launch(kDepartmentsToSl), kRunFailed) << c.name;
    EXPECT_FALSE(files_.FileExists(kEnd)) << c.name;
    const std::string line = std::string("ERR 04: FILE NON SCRIVIBILE: ") + kEnd;
    ASSERT_EQ(messages_.shown.size(), 1u) << c.name;
    EXPECT_EQ(messages_.shown[0].rfind(line, 0), 0u) << messages_.shown[0];
    EXPECT_EQ(files_.contents[kErr].find(line) != std::string::npos, c.journal_written) << c.name;
    EXPECT_EQ(files_.contents["C:\\ZUV\\SRW_TOTREPARTI.TXT"], "GetDeviceDepartmentFile\r\n") << "the data stays";
  }
}

// Links planted at the names the launcher deletes at start go as links: the file a link names
// stays, and a link that leads nowhere makes no file outside the data folder.
TEST_F(LaunchTest, StartupRemovesLinksAsLinks) {
  const std::string outside = "D:\\ELSEWHERE\\PRECIOUS.TXT";
  const std::string dangling = "D:\\ELSEWHERE\\NEW.TXT";
  const std::string dangling_marker = "D:\\ELSEWHERE\\MARKER.TXT";
  files_.contents[outside] = "not ours";
  files_.links[kErr] = outside;
  files_.links[kEnd] = dangling_marker;
  files_.links["C:\\ZUV\\TMPDUMPSL.TXT"] = dangling;
  EXPECT_EQ(Launch(kDepartmentsToSl), kRunOk);
  EXPECT_EQ(files_.contents[outside], "not ours");
  EXPECT_FALSE(files_.FileExists(dangling)) << "the download went through the dangling link";
  EXPECT_FALSE(files_.FileExists(dangling_marker)) << "the marker went through the dangling link";
  EXPECT_TRUE(files_.links.empty());
  EXPECT_EQ(files_.contents[kEnd], "1|REPORT_DOWN|REPARTI|OK|C:\\ZUV\\SRW_TOTREPARTI.TXT\r\nENDNOLVA\r\n");
}

TEST_F(LaunchTest, ManualModeSaysSoAndEndsThroughEndProgram) {
  EXPECT_EQ(Launch("[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), kManualModeMissing);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].find("ATTESAOKMANUALE"), std::string::npos);
  EXPECT_NE(messages_.shown[0].find("DISPLAY"), std::string::npos) << messages_.shown[0];
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
  for (const std::string& c : driver_.calls) EXPECT_NE(c.rfind("OpenDevice", 0), 0u) << c;

  // A forced function switches manual mode off.
  EXPECT_EQ(Launch("[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n", "-E[DOWNLOAD]"),
            kRunOk);
  EXPECT_EQ(files_.contents[kEnd], "2|REPORT_DOWN|IVA|OK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n");
}

// The previous run's error journal goes at start-up under its configured name too.
TEST_F(LaunchTest, AConfiguredErrorFileIsDeletedAtStart) {
  const std::string mine = "C:\\ZUV\\ERRORI.TXT";
  files_.contents[mine] = "the last run's errors\r\n";
  EXPECT_EQ(Launch("[IOFILES]\r\nERRFILE=" + mine + "\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), kRunOk);
  EXPECT_EQ(state_.ERRFILE, mine);
  EXPECT_FALSE(files_.FileExists(mine));
}

// The window's run decides the process's status: the window's "ESEGUI" runs the transfer and
// its result is the one Launch returns, with the end marker written once; no window at all is
// said and gives its own status.
TEST_F(LaunchTest, ManualModeEndsWithTheResultOfTheWindowsRun) {
  struct Case {
    const char* name;
    bool window;
    bool download_ok;
    std::int16_t status;  // of the register
    LaunchResult result;
    const char* message;
    const char* marker;
  };
  const Case cases[] = {
      {"run OK", true, true, 0, kRunOk, "Termine Programma: OK",
       "2|REPORT_DOWN|IVA|OK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n"},
      // The message tells of the connection; the status, of every function as well.
      {"a function failed", true, false, 0, kRunFailed, "Termine Programma: OK",
       "2|REPORT_DOWN|IVA|NOTOK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n"},
      {"key in the wrong position", true, true, 6, kRunFailed, "Termine Programma: ERRORE", "ENDNOLVA\r\n"},
      {"no window", false, true, 0, kManualModeMissing, nullptr, "ENDNOLVA\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_ = FakeDriver(&files_);
    driver_.results["GetDeviceVATFile"] = c.download_ok;
    driver_.status = c.status;
    messages_.shown.clear();
    window_ = [&](LauncherState& state, RunEnvironment& env) -> std::optional<LaunchResult> {
      if (!c.window) return std::nullopt;
      return cmdExecute_Click(state, env, messages_);
    };
    EXPECT_EQ(Launch("[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), c.result);
    ASSERT_EQ(messages_.shown.size(), 1u);
    if (c.message) {
      EXPECT_EQ(messages_.shown[0], c.message);
    }
    EXPECT_EQ(files_.contents[kEnd], c.marker);
  }
}

// Automatic mode on a desktop: the window shows the run, whose status is the process's; where no
// window can be shown (or none is wanted) the run goes without one, once.
TEST_F(LaunchTest, AutomaticModeShowsTheRunInTheWindowWhereThereIsOne) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "a window" : "no window");
    driver_ = FakeDriver(&files_);
    driver_.results["GetDeviceVATFile"] = false;
    int windows = 0;
    automatic_window_ = [&](LauncherState& state, RunEnvironment& env) -> std::optional<LaunchResult> {
      ++windows;
      if (!shown) return std::nullopt;
      env.windowShown = true;
      return cmdExecute_Click(state, env, messages_);
    };
    view_.events.clear();
    EXPECT_EQ(Launch("[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), kRunFailed);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(files_.contents[kEnd], "2|REPORT_DOWN|IVA|NOTOK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n");
    int runs = 0;
    for (const std::string& c : driver_.calls) runs += c == "GetDeviceVATFile(0)";
    EXPECT_EQ(runs, 1);
    bool status_shown = false;
    for (const std::string& e : view_.events) status_shown = status_shown || e == "status:IVA";
    EXPECT_EQ(status_shown, shown) << "the run's status texts go to the window it is shown in";
    EXPECT_TRUE(messages_.shown.empty()) << "no closing message box in automatic mode";
  }
}

// Manual mode hands the process to the window, after start-up and the deletion of the old
// marker; the window's status is the process's.
TEST_F(LaunchTest, ManualModeRunsTheWindow) {
  int shown = 0;
  window_ = [&](LauncherState& state, RunEnvironment& env) -> std::optional<LaunchResult> {
    ++shown;
    EXPECT_EQ(&state, &state_);
    EXPECT_EQ(env.driver, &driver_);
    EXPECT_FALSE(files_.FileExists(kEnd)) << "the old marker went at start-up";
    EXPECT_EQ(state.deviceType, "Varnholt Quentra");
    EndProgram(state, env);
    return kRunFailed;
  };
  files_.contents[kEnd] = "old";
  EXPECT_EQ(Launch("[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n"), kRunFailed);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");

  // Automatic mode shows no window.
  EXPECT_EQ(Launch("[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), kRunOk);
  EXPECT_EQ(shown, 1);
}

TEST_F(LaunchTest, WindowButtons) {
  LauncherState s;
  s.dataDir = "C:\\ZUV";
  s.BAUDRATE = "9600";
  s.DATABIT = "8";
  s.STOPBIT = "1";
  s.options.ATTESAOKMANUALE = true;
  s.downloads.IVA = true;
  RunEnvironment run{files_, clock_, platform::kWindowsPathStyle, view_, &driver_};
  cmdTestConnection_Click(s, run);
  EXPECT_EQ(view_.events.front(), "test:0");
  EXPECT_EQ(view_.events.back(), "test:1");
  EXPECT_FALSE(files_.FileExists(kEnd)) << "the program stays open after a test";
  cmdTestConnection_Click(s, run);  // repeatable

  driver_.status = 6;
  EXPECT_EQ(cmdExecute_Click(s, run, messages_), kRunFailed);
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"Termine Programma: ERRORE"});
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
}

// A configuration that cannot be read tells nothing of what the host wants: nothing is done,
// the error journal says why, and the exit status is a failure, in forced mode as well.
TEST_F(LaunchTest, AConfigurationThatCannotBeReadFailsWithoutConnecting) {
  struct Case {
    const char* name;
    std::string config;
    bool unreadable;
    const char* tail;
    const char* cause;
  };
  const Case cases[] = {
      {"unreadable", kDepartmentsToSl, true, "", "NON LEGGIBILE"},
      {"unreadable, forced closure", kDepartmentsToSl, true, "-E[AZZFISC]", "NON LEGGIBILE"},
      {"UTF-8 with a character Windows-1252 lacks",
       "\xEF\xBB\xBF[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n[TIPOECR]\r\nMODEL=\xE4\xB8\xAD\r\n", false, "",
       "TESTO NON CONVERTIBILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_ = {};
    messages_.shown.clear();
    driver_ = FakeDriver(&files_);
    files_.contents[kEnd] = "old marker";
    if (c.unreadable) files_.unreadable.insert(kConfig);
    EXPECT_EQ(Launch(c.config, c.tail), kRunFailed);
    EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
    EXPECT_NE(files_.contents[kErr].find(c.cause), std::string::npos) << files_.contents[kErr];
    EXPECT_NE(files_.contents[kErr].find(kConfig), std::string::npos) << files_.contents[kErr];
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_NE(messages_.shown[0].find(c.cause), std::string::npos) << messages_.shown[0];
    for (const std::string& call : driver_.calls) EXPECT_NE(call.rfind("OpenDevice", 0), 0u) << call;
  }
}

TEST_F(LaunchTest, ConfigurationWarningsGoToTheErrorJournal) {
  EXPECT_EQ(Launch("[IOFILES]\r\nOUTFILE=Z:/tmp/out1.txt\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n"), kRunOk);
  EXPECT_NE(files_.contents[kErr].find(" : File di configurazione: C:\\ZUV\\NOLVACNF.INI --> [IOFILES] "
                                       "OUTFILE=Z:/tmp/out1.txt --> PERCORSO NON UTILIZZABILE"),
            std::string::npos)
      << files_.contents[kErr];
  EXPECT_EQ(files_.contents[kEnd], "2|REPORT_DOWN|IVA|OK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n");
}

TEST_F(LaunchTest, MissingConfigurationEndsAtOnceWithoutMarker) {
  state_ = LauncherState{};
  files_.contents.clear();
  LauncherState s;
  s.programDir = "C:\\ZUV";
  StartupEnvironment startup{files_, messages_, clock_, platform::kWindowsPathStyle,
                             [] { return false; }, [] { return std::string(); },
                             [](const std::string&) { return SerialDefaults{}; }};
  RunEnvironment run{files_, clock_, platform::kWindowsPathStyle, view_, &driver_};
  LaunchServices services{startup, run};
  EXPECT_EQ(zuv::launcher::Launch(s, "", services), kStartupEnded);
  EXPECT_TRUE(files_.contents.empty());
}

}  // namespace
}  // namespace zuv::launcher
