/*
 * Fills a LauncherState at start-up in an order where each later source overrides the earlier one:
 * data folder, driver serial defaults, command line, configuration file, then the forced-mode
 * rule. Services come from StartupEnvironment, and a false result from any step ends start-up.
 */
#include "launcher/startup.h"

#include "launcher/command_line.h"
#include "launcher/config_file.h"

namespace zuv::launcher {

std::string ChooseProgramDir(const std::optional<std::string>& home, const std::string& executableFolder,
                             const platform::PathStyle& style) {
  std::string dir = home && !home->empty() ? *home : executableFolder;
  while (dir.size() > 1 && (dir.back() == style.separator || dir.back() == '/')) dir.pop_back();
  return dir;
}

bool ResolveDataDir(LauncherState& state, StartupEnvironment& env) {
  if (!env.isOsVista()) {
    state.dataDir = state.programDir;
    return true;
  }
  std::string common = env.commonAppDataFolder();
  // An empty common folder falls back to the program folder, which must still pass the existence
  // check below.
  state.dataDir = common.empty() ? state.programDir : common + env.style.separator + "ZUVNOLVA";
  if (!env.files.FolderExists(state.dataDir)) {
    env.messages.ShowMessage(state.dataDir + " : DIR NON ESISTENTE", kMessageTitle);
    return false;
  }
  return true;
}

bool ResolveConfigFile(LauncherState& state, StartupEnvironment& env) {
  const char sep = env.style.separator;
  if (env.files.FileExists(state.configFilePath)) return true;
  // Only a bare name is moved into the data folder; a path with a folder is kept as is and, if
  // missing, falls through to the default below.
  if (state.configFilePath.find(sep) == std::string::npos)
    state.configFilePath = state.dataDir + sep + state.configFilePath;
  if (env.files.FileExists(state.configFilePath)) return true;
  state.configFilePath = state.dataDir + sep + "NOLVACNF.INI";
  if (env.files.FileExists(state.configFilePath)) return true;
  env.messages.ShowMessage("File di configurazione: " + state.configFilePath + " --> INESISTENTE",
                           kMessageTitle);
  return false;
}

void ApplyJournalDefaults(LauncherState& state, const platform::PathStyle& style) {
  const std::string dir = state.dataDir + style.separator;
  state.OUTFILE = dir + "SRW_OUT.TXT";
  state.LOGFILE = dir + "SRW_LOG.TXT";
  state.traceLogPath = state.LOGFILE;
  state.ERRFILE = dir + "SRW_ERR.TXT";
  state.FISCFILE = dir + "SRW_FISC.TXT";
}

bool PrepareLauncherState(LauncherState& state, std::string_view tail, StartupEnvironment& env) {
  state.endMarkerEntries.clear();
  state.uploadList.clear();
  if (!ResolveDataDir(state, env)) return false;

  SerialDefaults serial = env.serialDefaults(state.dataDir);

  state.cmdFunctions.clear();
  state.cmdPort = 0;
  // Set before parsing so a -C switch can replace it; without one the program folder's file is
  // tried first.
  state.configFilePath = state.programDir + env.style.separator + "NOLVACNF.INI";
  ParseCommandLine(tail, state, env.style);
  if (!ResolveConfigFile(state, env)) return false;

  // Applied after the command line and before the file is read, so file values override these
  // driver defaults.
  state.COM = serial.port;
  state.BAUDRATE = std::to_string(serial.baudRate);
  state.STOPBIT = std::to_string(serial.stopBits);
  state.PARITY = serial.parity;
  state.DATABIT = std::to_string(serial.dataBits);

  ApplyJournalDefaults(state, env.style);
  ApplyFunctionWords(state);

  state.configError.clear();
  if (!ElaboraFileConfig(state, env.files, env.clock, env.style, &state.configError))
    env.messages.ShowMessage(state.configError, kMessageTitle);
  else
    state.configError.clear();

  // Runs after the file so a forced function turns off manual confirmation even when the file sets
  // it.
  if (state.forcedMode) state.options.ATTESAOKMANUALE = false;
  return true;
}

}  // namespace zuv::launcher
