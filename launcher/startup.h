#pragma once
// Start-up of the launcher up to the point where it would wait in its window or run: the
// program and data folders, the command line, the configuration file and the defaults that
// come before it. Every platform service arrives through StartupEnvironment, so tests give
// fakes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/launcher_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_style.h"
#include "platform/user_messages.h"

namespace zuv::launcher {

// Title of every message the launcher shows.
inline constexpr const char* kMessageTitle = "ZuvNolva";

// The serial parameters the driver starts with (Class_ComSetting after SetDeviceDefaults).
struct SerialDefaults {
  std::int16_t port = 1;
  std::int32_t baudRate = 9600;
  std::string parity = "N";
  std::int16_t dataBits = 8;
  std::int16_t stopBits = 1;
};

struct StartupEnvironment {
  platform::Files& files;
  platform::UserMessages& messages;
  const platform::Clock& clock;
  platform::PathStyle style;
  // IsOS_Vista: whether the data folder lives in the common application-data folder.
  std::function<bool()> isOsVista;
  // Read_CSIDL_COMMON_APPDATA: that folder, or empty after telling the user it is missing.
  std::function<std::string()> commonAppDataFolder;
  // Applies the driver's defaults for the data folder and returns its serial parameters.
  std::function<SerialDefaults(const std::string& dataDir)> serialDefaults;
};

// The folder the launcher counts as its own: home (the ZUVNOLVA_HOME environment value) when
// it is set and not empty, else executableFolder. Trailing separators are dropped.
std::string ChooseProgramDir(const std::optional<std::string>& home, const std::string& executableFolder,
                             const platform::PathStyle& style);

// Sets state.dataDir from state.programDir. On an NT 6 system it is the common
// application-data folder + "ZUVNOLVA" (the program folder when that folder is unavailable),
// and it must exist: otherwise the user is told "<dataDir> : DIR NON ESISTENTE" and the result
// is false, meaning the process ends at once. Elsewhere it is the program folder, untested.
bool ResolveDataDir(LauncherState& state, StartupEnvironment& env);

// Finds the configuration file: state.configFilePath as given; a name without folder
// separator in the data folder; else the data folder's NOLVACNF.INI. When none exists the
// user is told "File di configurazione: <path> --> INESISTENTE" and the result is false,
// meaning the process ends at once.
bool ResolveConfigFile(LauncherState& state, StartupEnvironment& env);

// Default paths of the output, log, trace, error and fiscal files, in the data folder.
void ApplyJournalDefaults(LauncherState& state, const platform::PathStyle& style);

// Prepares state as start-up does before it would wait or run: data folder, driver serial
// defaults, command line (tail: the text after the program name), configuration file, the
// function words and their effect on manual mode. state.programDir must be set. Deletes no
// file. A configuration file that exists but cannot be read (or converted) is reported to the
// user, kept in state.configError, and leaves the defaults in place; start-up goes on, and
// the run then refuses to connect. Returns false when start-up ends at once
// (no data folder, no configuration file); the user has been told why.
bool PrepareLauncherState(LauncherState& state, std::string_view tail, StartupEnvironment& env);

}  // namespace zuv::launcher
