#pragma once
// The whole life of a launcher process after its program folder is known: start-up, the
// deletion of the previous run's error journal and end marker, then the run in automatic mode
// and EndProgram. Every service arrives from main (or a test).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/launcher_state.h"
#include "launcher/run_environment.h"
#include "launcher/startup.h"
#include "platform/user_messages.h"

namespace zuv::launcher {

// Exit status of the process.
enum LaunchResult : int {
  kRunOk = 0,             // the run connected and every function read OK
  kStartupEnded = 1,      // start-up ended at once: no data folder, no configuration file, folder busy
  kManualModeMissing = 2, // manual mode, but no window can be shown (no display)
  kRunFailed = 3,         // the run failed, a function read NOTOK, or the configuration was not read
};

// What taking the data folder for this process gave.
enum class FolderLock {
  kTaken,     // this process works in the folder until it ends
  kBusy,      // another launcher works there: nothing of that folder is touched
  kUnusable,  // the folder cannot be locked (missing, not readable): an earlier end marker goes
};

// Why manual mode found no window on a system with displays named by DISPLAY.
inline constexpr const char* kNoDisplayReason =
    "nessun display grafico: variabile DISPLAY non impostata o display non raggiungibile";

struct LaunchServices {
  StartupEnvironment& startup;
  RunEnvironment& run;
  // Takes the data folder for this process; when it cannot, it has told the user why.
  std::function<FolderLock(const std::string& dataDir)> lockDataFolder = [](const std::string&) {
    return FolderLock::kTaken;
  };
  // Manual mode: shows the main window frmLauncher, whose handlers run with state and env,
  // until it closes, and returns the exit status (EndProgram has run). Nothing when no window
  // can be shown (no display, or a build without one); Launch then says so and ends through
  // EndProgram.
  std::function<std::optional<LaunchResult>(LauncherState& state, RunEnvironment& env)> runMainWindow =
      [](LauncherState&, RunEnvironment&) { return std::optional<LaunchResult>(); };
  // Automatic mode: shows the window during the run (which it starts at once) and closes it at
  // the end, returning the run's exit status; nothing, having run nothing, when no window is
  // wanted or none can be shown: the run then goes without one.
  std::function<std::optional<LaunchResult>(LauncherState& state, RunEnvironment& env)> runAutomaticWindow =
      [](LauncherState&, RunEnvironment&) { return std::optional<LaunchResult>(); };
  // Why no window could be shown, in the system's terms, for the message of manual mode.
  std::string noWindowReason = kNoDisplayReason;
};

// The driver's part of start-up: defaults for the data folder, identity, launcher folder, and
// the serial parameters to start from. A call that fails is skipped.
SerialDefaults ApplyDriverDefaults(LauncherState& state, DriverOperations* driver, const std::string& dataDir);

// The main window's buttons, for the window to call. "ESEGUI" (cmdExecute): one run, then in
// manual mode the message "Termine Programma: OK" or "Termine Programma: ERRORE", then
// EndProgram; the caller ends the process. Returns the exit status. The configuration's
// warnings go to the error journal first; a configuration that could not be read
// (state.configError) goes there instead of the run, which then fails without connecting.
LaunchResult cmdExecute_Click(LauncherState& state, RunEnvironment& env, platform::UserMessages& messages);
// "Test Connessione" (cmdTestConnection): a connection test with the button disabled meanwhile.
void cmdTestConnection_Click(LauncherState& state, RunEnvironment& env);

// Runs start-up with the command-line tail and, in automatic mode, the run, then EndProgram;
// in manual mode the main window, through services.runMainWindow. Messages of the run go to
// services.startup.messages unless services.run names its own. An end marker of an earlier
// run that cannot be removed ends the process before any function (kRunFailed, reported by
// ReportFileFailure): a host must never read it as this run's.
LaunchResult Launch(LauncherState& state, std::string_view tail, LaunchServices& services);

}  // namespace zuv::launcher
