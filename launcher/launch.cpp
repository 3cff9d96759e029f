/*
 * Runs one launcher process. Launch prepares the state and takes the data folder. It deletes the
 * previous error journals and end marker, then hands the run to the manual window, the automatic
 * window or cmdExecute_Click. cmdExecute_Click journals the configuration's warnings, runs the
 * connection unless the configuration failed, and ends through EndProgram. Its exit status needs a
 * connection, a written marker and all entries OK. ApplyDriverDefaults asks the driver for
 * defaults one call at a time.
 */
#include "launcher/launch.h"

#include "launcher/journals.h"
#include "launcher/run.h"

namespace zuv::launcher {
namespace {

// The manual-mode message when no window can be shown, with the reason inserted.
std::string NoWindowMessage(const std::string& reason) {
  return "Modalita' manuale (ATTESAOKMANUALE=SI): la finestra di ZuvNolva non puo' essere mostrata (" + reason +
         "), nessuna operazione eseguita. Per il trasferimento senza finestra usare la modalita' automatica "
         "(ATTESAOKMANUALE=NO) oppure -E[DOWNLOAD], -E[UPLOAD], -E[AZZFISC].";
}

}  // namespace

SerialDefaults ApplyDriverDefaults(LauncherState& state, DriverOperations* driver, const std::string& dataDir) {
  SerialDefaults d;
  // With no driver, every serial parameter keeps its default value.
  if (!driver) return d;
  // Only DriverCallFailed is swallowed, so a failing call leaves its field unchanged and the later
  // calls still run.
  auto step = [](auto&& f) {
    try {
      f();
    } catch (const DriverCallFailed&) {
    }
  };
  // The launch tests expect SetDeviceDefaults as the driver's first call.
  step([&] { driver->SetDeviceDefaults(dataDir); });
  step([&] { state.deviceVersion = driver->GetDeviceVersion(); });
  step([&] { state.deviceType = driver->GetDeviceType(); });
  step([&] { state.deviceCode = driver->GetDeviceCode(); });
  // Relies on state.programDir being set before start-up calls this.
  step([&] { driver->SetLauncherDirPath(state.programDir); });
  step([&] { d.port = driver->GetComPort(); });
  step([&] { d.baudRate = driver->GetComBaudRate(); });
  step([&] { d.stopBits = driver->GetComStopBit(); });
  step([&] { d.parity = driver->GetComParity(); });
  step([&] { d.dataBits = driver->GetComDataBit(); });
  return d;
}

LaunchResult cmdExecute_Click(LauncherState& state, RunEnvironment& env, platform::UserMessages& messages) {
  // Warnings are journaled before anything else, also when the configuration failed.
  for (const std::string& warning : state.configWarnings) WriteErrorLine(state, env, warning);
  if (!state.configError.empty()) {
    // What the host asked for is unknown: nothing is done, and the run fails.
    WriteErrorLine(state, env, state.configError);
    WriteTraceLine(state, env, "STATUS: CONFIGURATION NOT READ");
    if (state.options.ATTESAOKMANUALE) messages.ShowMessage("Termine Programma: ERRORE", kMessageTitle);
    EndProgram(state, env);
    return kRunFailed;
  }
  const bool ok = ExecuteConnection(false, state, env);
  if (state.options.ATTESAOKMANUALE)
    messages.ShowMessage(ok ? "Termine Programma: OK" : "Termine Programma: ERRORE", kMessageTitle);
  // EndProgram's result counts, so a marker that could not be written fails a run that connected.
  const bool marked = EndProgram(state, env);
  // A run that connected but has a NOTOK entry returns kRunFailed, even though the message said
  // "OK".
  return ok && marked && AllEntriesOk(state) ? kRunOk : kRunFailed;
}

void cmdTestConnection_Click(LauncherState& state, RunEnvironment& env) {
  // The button is disabled during the test. No EndProgram runs, so the program stays open for
  // further tests.
  env.view.EnableTestConnection(false);
  ExecuteConnection(true, state, env);
  env.view.EnableTestConnection(true);
}

LaunchResult Launch(LauncherState& state, std::string_view tail, LaunchServices& services) {
  StartupEnvironment& startup = services.startup;
  RunEnvironment& env = services.run;
  // Run messages go to the start-up messages unless the run environment names its own.
  if (!env.messages) env.messages = &startup.messages;
  // Start-up that cannot proceed ends before the data folder is locked.
  if (!PrepareLauncherState(state, tail, startup)) return kStartupEnded;
  std::string error;
  switch (services.lockDataFolder(state.dataDir)) {
    case FolderLock::kTaken:
      break;
    // Another launcher owns the folder, so none of its files is touched.
    case FolderLock::kBusy:
      return kStartupEnded;
    case FolderLock::kUnusable:
      // No run of this process takes place: a host polling for the marker must not take an
      // earlier run's for this one's.
      if (!RemoveEndMarker(state, env, &error)) startup.messages.ShowMessage(kFileNotDeleted + error, kMessageTitle);
      return kStartupEnded;
  }

  // The previous run's error journals (the default one and the configured one) and end marker;
  // a link of one of those names goes as a link.
  const std::string folder = state.dataDir + startup.style.separator;
  // A journal that cannot be deleted does not stop the run.
  for (const std::string& old : {folder + "SRW_ERR.TXT", state.ERRFILE}) platform::OkOrError(startup.files.DeleteIfPresent(old), &error);
  // An old marker that stays could be read as this run's, so the process fails before any
  // function.
  if (!RemoveEndMarker(state, env, &error)) {
    ReportFileFailure(state, env, kFileNotDeleted + error);
    return kRunFailed;
  }

  if (state.options.ATTESAOKMANUALE) {
    // An unset or nullopt-returning window falls through to the no-window message.
    if (services.runMainWindow)
      if (const std::optional<LaunchResult> result = services.runMainWindow(state, env)) return *result;
    startup.messages.ShowMessage(NoWindowMessage(services.noWindowReason), kMessageTitle);
    // Ending through EndProgram still writes a fresh marker, although nothing ran.
    EndProgram(state, env);
    return kManualModeMissing;
  }
  // When no automatic window is used, the run goes without one, exactly once.
  if (services.runAutomaticWindow)
    if (const std::optional<LaunchResult> result = services.runAutomaticWindow(state, env)) return *result;
  return cmdExecute_Click(state, env, startup.messages);
}

}  // namespace zuv::launcher
