// ZuvNolva: the launcher a host application starts to move data to and from the register.
//
//   ZuvNolva [switches]                  start-up and, in automatic mode, the transfer run
//   ZuvNolva --print-config [switches]   prepares the start-up state and prints it
//   ZuvNolva --help                      usage
//
// Exit codes: 0 the run connected and every function ran OK; 1 start-up ended at once (no
// data folder, no configuration file, another ZuvNolva working in the data folder); 2 manual
// mode without a desktop or display for the window; 3 the run failed, a function is NOTOK, or
// the configuration file could not be read. In manual
// mode the exit status is that of the run started with "ESEGUI", or 0 when the window was
// closed without one.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/driver_factory.h"
#include "launcher/journals.h"
#include "launcher/launch.h"
#include "launcher/process_guard.h"
#include "launcher/launcher_state.h"
#include "launcher/main_window.h"
#include "launcher/print_config.h"
#include "launcher/startup.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/path_style.h"
#include "platform/process.h"
#include "platform/user_messages.h"

namespace {

constexpr std::string_view kPrintConfig = "--print-config";

constexpr const char* kHelp =
    "Uso: ZuvNolva [-C[file]] [-E[funzioni]] [-P[porta]] [-I[file]] [-O[file]]\n"
    "     ZuvNolva --print-config [switch...]\n"
    "     ZuvNolva --help\n"
    "\n"
    "Switch (valore tra parentesi quadre, in qualsiasi ordine):\n"
    "  -C[file]      file di configurazione (predefinito: NOLVACNF.INI)\n"
    "  -E[funzioni]  funzioni forzate separate da virgola: DOWNLOAD, UPLOAD, AZZFISC\n"
    "  -P[porta]     porta seriale, per esempio COM3 oppure 3\n"
    "  -I[file]      file di input per l'upload\n"
    "  -O[file]      file di output degli articoli\n"
    "\n"
    "--print-config esegue l'avvio (cartelle, riga di comando, file di configurazione)\n"
    "senza collegarsi al registratore e senza cancellare file, e stampa lo stato\n"
    "risultante, una riga NOME=VALORE per campo.\n"
    "La cartella del programma e' quella dell'eseguibile, oppure ZUVNOLVA_HOME se impostata.\n"
    "Su un desktop anche la modalita' automatica mostra la finestra durante il trasferimento;\n"
    "ZUVNOLVA_NO_WINDOW=1 la esclude.\n"
    "\n"
    "Codici di uscita: 0 collegamento riuscito e tutte le funzioni OK; 1 avvio terminato\n"
    "(cartella dati o file di configurazione inesistente, cartella dati in uso da un altro\n"
    "ZuvNolva); 2 modalita' manuale (ATTESAOKMANUALE=SI) senza desktop o display grafico\n"
    "per la finestra; 3 trasferimento fallito, almeno una funzione NOTOK, o file di\n"
    "configurazione non leggibile.\n"
    "In modalita' manuale: il codice del trasferimento avviato con ESEGUI, 0 se la finestra\n"
    "viene chiusa senza trasferimento. --print-config e --help: 0.\n";

// The tail without the diagnostic option in front, so the switches read as a host passes them.
std::string_view WithoutLeadingOption(std::string_view tail, std::string_view option) {
  if (tail.substr(0, option.size()) != option) return tail;
  tail.remove_prefix(option.size());
  if (!tail.empty() && tail.front() != ' ' && tail.front() != '\t') return {};
  while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
  return tail;
}

int PrintConfig() {
  namespace platform = zuv::platform;
  namespace launcher = zuv::launcher;
  const platform::PathStyle& style = platform::NativePathStyle();
  platform::UserMessages& messages = platform::SystemUserMessages();

  std::string ignored;
  std::unique_ptr<launcher::DriverOperations> driver = launcher::CreateDriver(&ignored);
  launcher::LauncherState state;
  state.programDir = launcher::ChooseProgramDir(platform::GetEnv("ZUVNOLVA_HOME"),
                                                platform::ProgramFolder(), style);
  launcher::StartupEnvironment env{
      platform::DiskFiles(),
      messages,
      platform::SystemClock(),
      style,
      [] { return platform::IsOS_Vista(); },
      [&messages] { return platform::Read_CSIDL_COMMON_APPDATA(messages); },
      [&state, &driver](const std::string& dataDir) {
        return launcher::ApplyDriverDefaults(state, driver.get(), dataDir);
      },
  };
  const std::string tail = platform::CommandLineTail();
  if (!launcher::PrepareLauncherState(state, WithoutLeadingOption(tail, kPrintConfig), env)) return 1;
  const std::string text = launcher::FormatLauncherState(state);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Launch() {
  namespace platform = zuv::platform;
  namespace launcher = zuv::launcher;
  const platform::PathStyle& style = platform::NativePathStyle();
  platform::UserMessages& messages = platform::SystemUserMessages();
  platform::Files& files = platform::DiskFiles();

  // Signals during start-up or a run stop the run at its next step, with the register closed.
  launcher::CatchStopSignals();
  // Before the driver exists: it keeps the loop it finds first, and its waits must keep the
  // window alive.
  launcher::InstallWindowMessageLoop();

  // A driver that cannot be created leaves start-up going; the run then ends with ERR 02.
  std::string driver_error;
  std::unique_ptr<launcher::DriverOperations> driver = launcher::CreateDriver(&driver_error);

  launcher::LauncherState state;
  state.programDir = launcher::ChooseProgramDir(platform::GetEnv("ZUVNOLVA_HOME"),
                                                platform::ProgramFolder(), style);
  launcher::StartupEnvironment startup{
      files,
      messages,
      platform::SystemClock(),
      style,
      [] { return platform::IsOS_Vista(); },
      [&messages] { return platform::Read_CSIDL_COMMON_APPDATA(messages); },
      [&state, &driver](const std::string& dataDir) {
        return launcher::ApplyDriverDefaults(state, driver.get(), dataDir);
      },
  };
  launcher::NullRunView view;
  launcher::RunEnvironment run{files, platform::SystemClock(), style, view,
                               driver.get(), [] { return launcher::StopRequested(); }};
  // The error journal's lines, for a host (or a person) reading standard error.
  run.echoError = [](std::string_view text) {
    std::string line = "ZuvNolva: ";
    line.append(text);
    line += '\n';
    std::fputs(line.c_str(), stderr);
  };
  std::unique_ptr<launcher::DataFolderLock> lock;
  launcher::LaunchServices services{startup, run, [&](const std::string& dataDir) {
                                      bool busy = false;
                                      std::string error;
                                      lock = launcher::LockDataFolder(dataDir, &busy, &error);
                                      if (lock) return launcher::FolderLock::kTaken;
                                      messages.ShowMessage(
                                          busy ? "Un altro ZuvNolva sta lavorando nella cartella dati " + dataDir +
                                                     ": nessuna operazione eseguita (" + error + ")"
                                               : "Cartella dati non utilizzabile: " + error,
                                          launcher::kMessageTitle);
                                      return busy ? launcher::FolderLock::kBusy : launcher::FolderLock::kUnusable;
                                    }};
  services.runMainWindow = launcher::RunMainWindow;
  // On a desktop an automatic run shows the window with its status texts, unless the host asks
  // for none (ZUVNOLVA_NO_WINDOW set and not empty).
  const std::optional<std::string> no_window = platform::GetEnv("ZUVNOLVA_NO_WINDOW");
  if (!no_window || no_window->empty()) services.runAutomaticWindow = launcher::RunAutomaticWindow;
  services.noWindowReason = launcher::NoWindowReason();
  return launcher::Launch(state, platform::CommandLineTail(), services);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (first == kPrintConfig) return PrintConfig();
  return Launch();
}
