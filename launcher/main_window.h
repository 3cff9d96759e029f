#pragma once
// The main window frmLauncher and its about box frmAbout, without their toolkit. The toolkit
// window (Win32 on Windows, GTK elsewhere) draws the controls, implements MainWindowView and
// calls the handlers of LauncherWindow for every click; it holds no logic of its own, so the
// whole behaviour is tested headless with a recording view.
//
// Texts cross the view in the ANSI code page (Windows-1252), as LauncherState holds them; a
// view that draws in another encoding converts them itself.
#include <optional>
#include <string>

#include "launcher/launch.h"
#include "launcher/launcher_state.h"
#include "launcher/run_environment.h"
#include "platform/shell.h"
#include "platform/user_messages.h"

namespace zuv::launcher {

// Window title of frmLauncher (two blanks).
inline constexpr const char* kMainWindowTitle = "Zuv  Nolva";
// The user manual, in the data folder.
inline constexpr const char* kManualName = "mannolva.pdf";

// The program's version information: on Windows from the executable's version resource,
// elsewhere compiled in from the same CMake values.
struct ProgramVersion {
  std::string title;        // program title, "ZuvNolva"
  std::string description;  // the version information's description text
  unsigned major = 0;
  unsigned minor = 0;
  unsigned revision = 0;
};

// The version information of the running program.
ProgramVersion ReadProgramVersion();

// What frmAbout shows.
struct AboutTexts {
  std::string caption;         // Informazioni su "ZuvNolva"
  std::string lblTitle;        // title + " per sistemi Windows 32/64 bit"
  std::string lblVersion;      // "Versione 0.0.0.3" for major 0, minor 0, revision 3
  std::string lblDescription;  // the description text
};
AboutTexts MakeAboutTexts(const ProgramVersion& version);

// The toolkit's side of frmLauncher: the run's view plus what only the window does.
class MainWindowView : public RunView {
 public:
  // txtDevice and txtRevision.
  virtual void ShowDevice(const std::string& deviceType, const std::string& deviceVersion) = 0;
  // frmAbout as a modal dialog owned by the main window; returns when it was closed.
  virtual void ShowAbout(const AboutTexts& texts) = 0;
  // Destroys the window and ends its message loop; called once, after EndProgram.
  virtual void Close() = 0;
};

// The handlers of frmLauncher. Every handler runs on the window's thread; a handler may be
// entered again from inside a run (the run lets the window process its events), and then only
// the close box and "T&ermina Zuv-Nolva" act: they stop the run. The other buttons and menu
// entries are ignored while a run or a connection test is in progress, and after the end.
class LauncherWindow {
 public:
  // env: the program's run services. The window runs with a copy of them whose view is view,
  // whose messages are messages (over the window), and whose stopRequested is true also once
  // the window was closed during a run.
  LauncherWindow(LauncherState& state, const RunEnvironment& env, MainWindowView& view,
                 platform::UserMessages& messages, platform::Shell& shell, ProgramVersion version);

  // After start-up, in manual mode: txtDevice and txtRevision from the driver's identity.
  void Form_Load();
  // "ESEGUI": one run, its closing message, EndProgram, then the window closes. Ignored while a
  // run or a connection test is in progress.
  void cmdExecute_Click();
  // Automatic mode on a desktop: the run that "ESEGUI" starts, at once, with its status texts
  // in the window, which then closes.
  void RunAutomatically();
  // "Test Connessione": a connection test; the window stays open. Ignored during a run.
  void cmdTestConnection_Click();
  // "&Configurazione": configFilePath opened maximised with its associated program;
  // "File: <path> non trovato" when it does not exist, "Operazione non eseguita: verificare
  // presenza Reader " when the shell cannot open it.
  void m_conf_Click();
  void m_manual_Click();    // "&Manuale Zuv-Nolva": dataDir + kManualName, in a normal window
  // "&Aggiorna Configurazione": ResetSelections, then the configuration file read again.
  void m_aggiorna_Click();
  void m_esci_Click();      // "T&ermina Zuv-Nolva": as the close box
  void m_info_Click();      // "&Informazioni  su  Zuv-Nolva"
  // The close box (and m_esci). Outside a run: EndProgram, then the window closes. During a run
  // or a test: the run is asked to stop (it closes the register through its interruption
  // path); when it has returned, EndProgram and the window closes.
  void Form_Unload();

  // True once EndProgram has run and the window was closed; the process then ends with
  // result(): the run's status after "ESEGUI"; kRunOk for a close without run (kRunFailed
  // when its end marker could not be written); kRunFailed for a close that stopped a run or a
  // connection test.
  bool finished() const { return finished_; }
  LaunchResult result() const { return result_; }
  // True while a run or a connection test is in progress.
  bool busy() const { return busy_; }
  // True once the window was closed during a run or a test (the run then stops).
  bool StopRequested() const { return closeRequested_; }

 private:
  void OpenDocument(const std::string& path, platform::WindowShow show);
  void Finish(LaunchResult result);

  LauncherState& state_;
  RunEnvironment env_;
  MainWindowView& view_;
  platform::UserMessages& messages_;
  platform::Shell& shell_;
  ProgramVersion version_;
  bool busy_ = false;
  bool closeRequested_ = false;
  bool finished_ = false;
  LaunchResult result_ = kRunOk;
};

// The program's window, one file per system: frmLauncher with the system's toolkit, for
// LaunchServices::runMainWindow. Shows the window with the program's shell and version until it
// closes and returns the exit status; nothing when no window can be shown (no display).
std::optional<LaunchResult> RunMainWindow(LauncherState& state, RunEnvironment& env);

// Automatic mode where a window can be shown: the window shows the run (RunAutomatically) and
// closes at its end; the exit status of the run. Nothing, without running anything, when no
// window can be shown.
std::optional<LaunchResult> RunAutomaticWindow(LauncherState& state, RunEnvironment& env);

// Why RunMainWindow showed nothing, in this system's terms (for the message of manual mode).
std::string NoWindowReason();

// Makes the message loop the window needs the calling thread's current loop for the rest of
// the process (on Linux the GLib one; elsewhere it may do nothing). main calls it once, before
// the first driver call, since the driver keeps the loop it first finds.
void InstallWindowMessageLoop();

}  // namespace zuv::launcher
