// ZuvNolva: the launcher a host application starts to move data to and from the register.
//
//   ZuvNolva --print-config [switches]   prepares the start-up state and prints it
//   ZuvNolva --help                      usage
//
// Exit codes: 0 done; 1 start-up ended at once (no data folder, no configuration file);
// 2 the transfer run is not part of this build yet.
#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/driver_defaults.h"
#include "launcher/launcher_state.h"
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
    "\n"
    "Codici di uscita: 0 eseguito; 1 avvio terminato (cartella dati o file di\n"
    "configurazione inesistente); 2 trasferimento non disponibile in questa versione.\n";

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
      [](const std::string& dataDir) { return launcher::ReadDriverSerialDefaults(dataDir); },
  };
  const std::string tail = platform::CommandLineTail();
  if (!launcher::PrepareLauncherState(state, WithoutLeadingOption(tail, kPrintConfig), env)) return 1;
  const std::string text = launcher::FormatLauncherState(state);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  zuv::launcher::RegisterLineSchemes();
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (first == kPrintConfig) return PrintConfig();
  zuv::platform::SystemUserMessages().ShowMessage(
      "Il trasferimento dati non e' ancora disponibile in questa versione di ZuvNolva: "
      "nessuna operazione eseguita. Usare ZuvNolva --print-config per verificare la configurazione.",
      zuv::launcher::kMessageTitle);
  return 2;
}
