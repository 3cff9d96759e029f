// The handlers of frmLauncher and frmAbout, driven as the window drives them, with a view that
// records what the window would show.
#include "launcher/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/config_file.h"
#include "launcher/testing/fake_driver.h"
#include "launcher/startup.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/memory_files.h"
#include "platform/fake/recording_messages.h"

namespace zuv::launcher {
namespace {

using testing::FakeDriver;

// All four paths lie in the one folder that the fixture sets as both programDir and dataDir. kEnd
// is the end marker that each close writes, and kErr is the file that receives the run's ERR
// lines.
constexpr const char* kConfig = "C:\\ZUV\\NOLVACNF.INI";
constexpr const char* kManual = "C:\\ZUV\\mannolva.pdf";
constexpr const char* kEnd = "C:\\ZUV\\ENDNOLVA.TXT";
constexpr const char* kErr = "C:\\ZUV\\SRW_ERR.TXT";

// The run's view events, written by the testing::RecordingView it holds, plus
// "device:TYPE|VERSION", "about:CAPTION|TITLE|VERSION|DESCRIPTION" and "close", in one list.
class RecordingWindow final : public MainWindowView {
  testing::RecordingView run_;  // first: events refers to its list

 public:
  // These five forward to run_, so their entries land in the same list as the device, about and
  // close entries, in call order. The tests depend on that order, for example execute:0 coming
  // before the serial number.
  void ShowMatr(const std::string& t) override { run_.ShowMatr(t); }
  void ShowConnectionStatus(const std::string& t) override { run_.ShowConnectionStatus(t); }
  void EnableExecute(bool e) override { run_.EnableExecute(e); }
  void EnableTestConnection(bool e) override { run_.EnableTestConnection(e); }
  void Refresh() override { run_.Refresh(); }
  // Load shows type and version joined by "|", as checked against the fixture's deviceType and
  // deviceVersion.
  void ShowDevice(const std::string& type, const std::string& version) override {
    events.push_back("device:" + type + "|" + version);
  }
  void ShowAbout(const AboutTexts& t) override {
    events.push_back("about:" + t.caption + "|" + t.lblTitle + "|" + t.lblVersion + "|" + t.lblDescription);
  }
  void Close() override { events.push_back("close"); }

  // Has is a linear search of the list. Count gives the number of equal entries and is used to
  // prove that "close" was shown exactly once.
  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  long Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
  // A reference to run_'s list, so clearing it also clears what the run recorded. A copy of
  // RecordingWindow would stay bound to the source's list.
  std::vector<std::string>& events = run_.events;
};

// Records each OpenDocument as the path plus " maximised" or " normal", and returns works. A test
// sets works to false to make the shell report that the document did not open.
class FakeShell final : public platform::Shell {
 public:
  bool OpenDocument(const std::string& path, platform::WindowShow show) override {
    opened.push_back(path + (show == platform::WindowShow::kMaximized ? " maximised" : " normal"));
    return works;
  }
  std::vector<std::string> opened;
  bool works = true;
};

// window_ is declared last, so every member it is built from is already constructed. The
// constructor leaves the configuration read with the IVA download selected.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    // The lines end in \r\n. TIPODATI=IVA under [DOWNLOAD] is what sets state_.downloads.IVA,
    // which the reload test asserts before changing the file.
    files_.contents[kConfig] = "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\n";
    state_.programDir = state_.dataDir = "C:\\ZUV";
    state_.configFilePath = kConfig;
    state_.deviceType = "Varnholt Quentra";
    state_.deviceVersion = "Zuv_WM_DLL 1.0.0.2";
    // These must be numeric text: TransferSettings rejects any value that NumericValue cannot
    // read, and the run then fails before OpenDevice is ever called.
    state_.BAUDRATE = "9600";
    state_.DATABIT = "8";
    state_.STOPBIT = "1";
    ApplyJournalDefaults(state_, platform::kWindowsPathStyle);
    std::string error;
    // A failed read only records a failure, with its reason, and construction goes on.
    EXPECT_TRUE(ElaboraFileConfig(state_, files_, clock_, platform::kWindowsPathStyle, &error)) << error;
  }

  // The run counts the driver calls it made of one name.
  long Calls(const std::string& prefix) const {
    // rfind(prefix, 0) == 0 is a starts-with test, so this counts each recorded call whose text
    // begins with prefix.
    return std::count_if(driver_.calls.begin(), driver_.calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  platform::MemoryFiles files_;
  platform::FakeClock clock_;
  platform::RecordingMessages messages_;
  FakeShell shell_;
  RecordingWindow view_;
  // This is the view the RunEnvironment carries. The tests inspect only view_, so the checks on
  // status:, matr: and execute: entries hold only if the window sends the run's output to its own
  // view.
  testing::RecordingView unused_view_;
  // Given files_, the same in-memory store that the window and the tests read.
  FakeDriver driver_{&files_};
  // A test sets this to true from a driver hook, and every later stop check then sees a stop, as
  // the flag of a caught signal would.
  bool signal_stop_ = false;
  // The stop predicate captures this, so it reads the fixture's flag at each call rather than a
  // copy taken here.
  RunEnvironment env_{files_, clock_, platform::kWindowsPathStyle, unused_view_, &driver_,
                      [this] { return signal_stop_; }};
  LauncherState state_;
  LauncherWindow window_{state_, env_, view_, messages_, shell_, {"ZuvNolva", "Trasferimento dati", 1, 0, 2}};
};

// The version text is major.minor.0.revision: {12, 345, 65535} gives "12.345.0.65535", with 65535
// passed through unchanged. An empty description gives an empty lblDescription, and the caption
// quotes the program name.
TEST(AboutTexts, FromTheVersionNumbers) {
  struct Case {
    ProgramVersion version;
    AboutTexts want;
  };
  const Case cases[] = {
      {{"ZuvNolva", "Trasferimento dati", 0, 0, 3},
       {"Informazioni su \"ZuvNolva\"", "ZuvNolva per sistemi Windows 32/64 bit", "Versione 0.0.0.3",
        "Trasferimento dati"}},
      {{"ZuvNolva", "", 1, 0, 2},
       {"Informazioni su \"ZuvNolva\"", "ZuvNolva per sistemi Windows 32/64 bit", "Versione 1.0.0.2", ""}},
      {{"X", "d", 12, 345, 65535}, {"Informazioni su \"X\"", "X per sistemi Windows 32/64 bit", "Versione 12.345.0.65535", "d"}},
  };
  // Each field is checked on its own, so a failure names the text that differs.
  for (const Case& c : cases) {
    const AboutTexts got = MakeAboutTexts(c.version);
    EXPECT_EQ(got.caption, c.want.caption);
    EXPECT_EQ(got.lblTitle, c.want.lblTitle);
    EXPECT_EQ(got.lblVersion, c.want.lblVersion);
    EXPECT_EQ(got.lblDescription, c.want.lblDescription);
  }
}

// Load and the about box give exactly two view entries. Neither of them calls the driver, shows a
// message or ends the window.
TEST_F(MainWindowTest, LoadShowsTheDriverAndTheAboutBoxItsVersion) {
  window_.Form_Load();
  window_.m_info_Click();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"device:Varnholt Quentra|Zuv_WM_DLL 1.0.0.2",
                                      "about:Informazioni su \"ZuvNolva\"|ZuvNolva per sistemi Windows 32/64 bit|"
                                      "Versione 1.0.0.2|Trasferimento dati"}));
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_FALSE(window_.finished());
  EXPECT_TRUE(driver_.calls.empty());
}

// One table serves both menu items through member pointers. The configuration file opens maximised
// and the manual opens normal. A missing file never reaches the shell and gives "File: <path> non
// trovato". A shell that returns false gives the Reader message.
TEST_F(MainWindowTest, DocumentsOpenThroughTheShell) {
  struct Case {
    const char* name;
    void (LauncherWindow::*click)();
    bool exists;
    bool shellWorks;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
  };
  const std::string notFound = "Operazione non eseguita: verificare presenza Reader ";
  const Case cases[] = {
      {"configuration", &LauncherWindow::m_conf_Click, true, true, {std::string(kConfig) + " maximised"}, {}},
      {"configuration, no reader", &LauncherWindow::m_conf_Click, true, false,
       {std::string(kConfig) + " maximised"}, {notFound}},
      {"configuration missing", &LauncherWindow::m_conf_Click, false, true, {},
       {std::string("File: ") + kConfig + " non trovato"}},
      {"manual", &LauncherWindow::m_manual_Click, true, true, {std::string(kManual) + " normal"}, {}},
      {"manual, no reader", &LauncherWindow::m_manual_Click, true, false, {std::string(kManual) + " normal"},
       {notFound}},
      {"manual missing", &LauncherWindow::m_manual_Click, false, true, {},
       {std::string("File: ") + kManual + " non trovato"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed for each case, so only the one under test exists. Losing the
    // fixture's configuration here does no harm, because no run follows.
    files_.contents.erase(kConfig);
    files_.contents.erase(kManual);
    if (c.exists) files_.contents[c.click == &LauncherWindow::m_conf_Click ? kConfig : kManual] = "x";
    shell_.works = c.shellWorks;
    shell_.opened.clear();
    messages_.shown.clear();
    (window_.*c.click)();
    EXPECT_EQ(shell_.opened, c.opened);
    EXPECT_EQ(messages_.shown, c.messages);
    EXPECT_FALSE(window_.finished());
  }
  // Opening documents never writes the end marker.
  EXPECT_FALSE(files_.FileExists(kEnd));
}

TEST_F(MainWindowTest, ReloadStartsTheSelectionsAfreshAndTakesTheNewOptions) {
  ASSERT_TRUE(state_.downloads.IVA);
  // The new file adds TRACELOG and replaces IVA with REPARTI. The checks below show that reloading
  // starts the selections afresh instead of adding to them.
  files_.contents[kConfig] =
      "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\nTRACELOG=SI\r\n[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n";
  window_.m_aggiorna_Click();
  EXPECT_FALSE(state_.downloads.IVA);
  EXPECT_TRUE(state_.downloads.REPARTI);
  EXPECT_TRUE(state_.options.TRACELOG);
  EXPECT_TRUE(messages_.shown.empty());

  // The run that follows does what the file says now.
  window_.cmdExecute_Click();
  // The run follows the reloaded selections: no VAT download and one departments download.
  EXPECT_EQ(Calls("GetDeviceVATFile"), 0);
  EXPECT_EQ(Calls("GetDeviceDepartmentFile"), 1);
}

TEST_F(MainWindowTest, ReloadOfAFileThatCannotBeReadSaysSo) {
  files_.unreadable.insert(kConfig);
  window_.m_aggiorna_Click();
  // Exactly one message, and it names the configuration file. The window stays open for another
  // try.
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].find(kConfig), std::string::npos) << messages_.shown[0];
  EXPECT_FALSE(window_.finished());
}

TEST_F(MainWindowTest, ExecuteRunsOnceThenEndsTheProgram) {
  window_.Form_Load();
  window_.cmdExecute_Click();
  EXPECT_TRUE(window_.finished());
  EXPECT_EQ(window_.result(), kRunOk);
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"Termine Programma: OK"});
  // The IVA row of the download table gives code 2, label IVA and SRW_TOTIVA.TXT, journaled as OK.
  // ENDNOLVA closes the marker.
  EXPECT_EQ(files_.contents[kEnd], "2|REPORT_DOWN|IVA|OK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n");
  EXPECT_EQ(view_.events.back(), "close");
  EXPECT_EQ(view_.Count("close"), 1);
  // ESEGUI off from the start of the run; the status texts went to the window.
  const auto off = std::find(view_.events.begin(), view_.events.end(), "execute:0");
  const auto opened = std::find(view_.events.begin(), view_.events.end(), "matr:99MEY012345");
  EXPECT_LT(off, opened);
  EXPECT_TRUE(view_.Has("status:Trasferimento Dati In Corso .."));
  EXPECT_TRUE(view_.Has("status:IVA"));
  EXPECT_TRUE(view_.Has("status:Connessione Terminata"));

  // After the end nothing starts again.
  const auto calls = driver_.calls.size();
  window_.cmdExecute_Click();
  window_.cmdTestConnection_Click();
  window_.Form_Unload();
  EXPECT_EQ(driver_.calls.size(), calls);
  EXPECT_EQ(view_.Count("close"), 1);
}

TEST_F(MainWindowTest, ExecuteThatFailsEndsWithItsMessage) {
  // Status 6 takes Connect's wrong-key branch, so no function runs and the marker holds only
  // ENDNOLVA.
  driver_.status = 6;
  window_.cmdExecute_Click();
  EXPECT_EQ(window_.result(), kRunFailed);
  EXPECT_EQ(messages_.shown, std::vector<std::string>{"Termine Programma: ERRORE"});
  EXPECT_TRUE(view_.Has("matr:Status = 6"));
  EXPECT_TRUE(view_.Has("status:Chiave Ecr in posizione errata"));
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
}

// What the window does when the user clicks while the run processes the window's events.
TEST_F(MainWindowTest, ClicksDuringARunStartNothing) {
  files_.contents[kConfig] = "[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n";
  int clicks = 0;
  // before runs ahead of each driver call. At the VAT download every button and menu item is
  // clicked while the window reports busy.
  driver_.before = [&](const std::string& name) {
    if (name != "GetDeviceVATFile") return;
    ++clicks;
    EXPECT_TRUE(window_.busy());
    window_.cmdExecute_Click();
    window_.cmdTestConnection_Click();
    window_.m_aggiorna_Click();
    window_.m_info_Click();
    window_.m_conf_Click();
    window_.m_manual_Click();
  };
  window_.cmdExecute_Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Calls("OpenDevice"), 1);
  EXPECT_TRUE(state_.downloads.IVA) << "the configuration was not read again during the run";
  for (const std::string& e : view_.events) EXPECT_NE(e.rfind("about:", 0), 0u) << e;
  EXPECT_TRUE(shell_.opened.empty());
  EXPECT_EQ(window_.result(), kRunOk);
  // The RecordingView entry for EnableTestConnection(false): Test Connessione was switched off
  // during the run.
  EXPECT_TRUE(view_.Has("test:0")) << "Test Connessione is off during the run";
}

// The close box during a run: the run stops at its next step with the register closed; the
// end marker is written after that, and only then the window closes.
TEST_F(MainWindowTest, CloseDuringARunStopsItWithTheRegisterClosed) {
  // Both IVA and REPARTI are selected, so there is a download left after the close, to show that
  // it never starts.
  files_.contents[kConfig] = "[CONFIGURAZIONE]\r\nATTESAOKMANUALE=SI\r\n[DOWNLOAD]\r\nTIPODATI=IVA\r\nTIPODATI=REPARTI\r\n";
  window_.m_aggiorna_Click();
  bool markerAtClose = true;
  driver_.before = [&](const std::string& name) {
    if (name == "GetDeviceVATFile") {
      window_.Form_Unload();
      EXPECT_FALSE(window_.finished()) << "the program does not end while the register is open";
      EXPECT_FALSE(view_.Has("close"));
    }
    // Records whether the marker exists when CloseDevice is reached; false means it was written
    // only after the register was closed.
    if (name == "CloseDevice") markerAtClose = files_.FileExists(kEnd);
  };
  window_.cmdExecute_Click();
  EXPECT_FALSE(markerAtClose);
  EXPECT_EQ(Calls("CloseDevice"), 1);
  EXPECT_EQ(Calls("GetDeviceDepartmentFile"), 0);
  EXPECT_TRUE(window_.finished());
  EXPECT_EQ(window_.result(), kRunFailed);
  EXPECT_EQ(view_.Count("close"), 1);
  EXPECT_TRUE(view_.Has("status:Connessione Interrotta"));
  // ERR 03 comes from Execute's interruption path, which also shows "Connessione Interrotta".
  EXPECT_NE(files_.contents[kErr].find("ERR 03: CONNESSIONE INTERROTTA"), std::string::npos);
  EXPECT_EQ(files_.contents[kEnd], "2|REPORT_DOWN|IVA|OK|C:\\ZUV\\SRW_TOTIVA.TXT\r\nENDNOLVA\r\n");
}

TEST_F(MainWindowTest, SignalStopsTheWindowsRunToo) {
  driver_.before = [&](const std::string& name) {
    // Only the stop predicate changes here, and the run takes the same interruption path as a
    // close.
    if (name == "GetDeviceVATFile") signal_stop_ = true;
  };
  window_.cmdExecute_Click();
  EXPECT_EQ(window_.result(), kRunFailed);
  EXPECT_EQ(Calls("CloseDevice"), 1);
  EXPECT_TRUE(view_.Has("status:Connessione Interrotta"));
}

TEST_F(MainWindowTest, TestConnectionLeavesTheWindowOpenAndRepeats) {
  for (int i = 0; i < 2; ++i) {
    view_.events.clear();
    window_.cmdTestConnection_Click();
    // The first and last entries show the Test Connessione button off for the whole test and on
    // again afterwards.
    EXPECT_EQ(view_.events.front(), "test:0");
    EXPECT_EQ(view_.events.back(), "test:1");
    EXPECT_TRUE(view_.Has("matr:99MEY012345"));
    EXPECT_TRUE(view_.Has("status:Connessione avvenuta"));
    EXPECT_TRUE(view_.Has("execute:1"));
  }
  // Each test opens and closes the register once and downloads nothing.
  EXPECT_EQ(Calls("OpenDevice"), 2);
  EXPECT_EQ(Calls("CloseDevice"), 2);
  EXPECT_EQ(Calls("GetDeviceVATFile"), 0);
  EXPECT_FALSE(window_.finished());
  EXPECT_FALSE(files_.FileExists(kEnd));
  EXPECT_TRUE(messages_.shown.empty());

  // Then ESEGUI still runs.
  window_.cmdExecute_Click();
  EXPECT_EQ(Calls("GetDeviceVATFile"), 1);
  EXPECT_EQ(window_.result(), kRunOk);
}

TEST_F(MainWindowTest, CloseDuringATestEndsAfterTheRegisterIsClosed) {
  bool markerAtClose = true;
  driver_.before = [&](const std::string& name) {
    // A close during the status query: the register is still closed before the window ends, and
    // the marker holds only ENDNOLVA because no function ran.
    if (name == "GetDeviceStatus") window_.Form_Unload();
    if (name == "CloseDevice") markerAtClose = files_.FileExists(kEnd);
  };
  window_.cmdTestConnection_Click();
  EXPECT_FALSE(markerAtClose);
  EXPECT_EQ(Calls("CloseDevice"), 1);
  EXPECT_TRUE(window_.finished());
  EXPECT_EQ(window_.result(), kRunFailed);
  EXPECT_EQ(view_.Count("close"), 1);
  EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
}

TEST_F(MainWindowTest, ClosingWithoutARunLeavesOnlyTheEndLine) {
  struct Case {
    const char* name;
    void (LauncherWindow::*close)();
  };
  // The close box and the Termina menu item are held to the same rules.
  for (const Case& c : {Case{"close box", &LauncherWindow::Form_Unload}, Case{"Termina", &LauncherWindow::m_esci_Click}}) {
    SCOPED_TRACE(c.name);
    LauncherState state;
    state.dataDir = "C:\\ZUV";
    RecordingWindow view;
    // A fresh state with only dataDir set and an empty version, so kEnd is built from that folder
    // alone. The fixture's env_ and its driver are shared but never called.
    LauncherWindow window(state, env_, view, messages_, shell_, {});
    files_.contents.erase(kEnd);
    (window.*c.close)();
    EXPECT_TRUE(window.finished());
    EXPECT_EQ(window.result(), kRunOk);
    EXPECT_EQ(view.events, std::vector<std::string>{"close"});
    EXPECT_EQ(files_.contents[kEnd], "ENDNOLVA\r\n");
    (window.*c.close)();
    EXPECT_EQ(view.Count("close"), 1);
  }
  EXPECT_TRUE(driver_.calls.empty());
  EXPECT_TRUE(messages_.shown.empty());
}

// A close whose end marker cannot be written ends the program with a failure, said to the user.
TEST_F(MainWindowTest, ClosingWhenTheMarkerCannotBeWrittenFails) {
  files_.unwritable.insert(kEnd);
  // pause does nothing, so any wait the close makes between write attempts costs no time.
  env_.pause = [](std::uint32_t) {};
  LauncherWindow window(state_, env_, view_, messages_, shell_, {});
  window.Form_Unload();
  EXPECT_TRUE(window.finished());
  EXPECT_EQ(window.result(), kRunFailed);
  EXPECT_FALSE(files_.FileExists(kEnd));
  ASSERT_EQ(messages_.shown.size(), 1u);
  // rfind(x, 0) == 0 checks that the message begins with the ERR 04 text and the marker path;
  // anything after that is not checked.
  EXPECT_EQ(messages_.shown[0].rfind(std::string("ERR 04: FILE NON SCRIVIBILE: ") + kEnd, 0), 0u) << messages_.shown[0];
}

}  // namespace
}  // namespace zuv::launcher
