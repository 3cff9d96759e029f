// zuvd: the registers as a local HTTP/JSON service (docs/service.md).
//
//   zuvd --listen 127.0.0.1:8734 --data DIR --register ID=PORT [--register ID=PORT ...]
//        [--token-file FILE] [--allow-origin ORIGIN] [--operator-password-file FILE]
//
// Exit codes: 0 stopped by a signal; 1 the service could not start (data folder, database,
// listening address); 2 bad use.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "emulator/emulated_lines.h"
#include "launcher/driver_factory.h"
#include "launcher/process_guard.h"
#include "service/http_service.h"
#include "service/job_store.h"
#include "service/stop_signal.h"

namespace {

namespace fs = std::filesystem;
using zuv::service::RegisterConfig;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Driver port numbers given to registers whose port is not spelt COMn, from here downwards.
constexpr int kFirstMappedPort = 250;

// Sets or overwrites a variable in this process's environment, so it must run before any thread
// starts. Returns true on success.
bool SetEnvironment(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  return _putenv_s(name.c_str(), value.c_str()) == 0;
#else
  return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

// "ID=PORT" as a register; nothing, with *error, when it is not one.
std::optional<RegisterConfig> ParseRegister(const std::string& text, std::string* error) {
  const std::size_t eq = text.find('=');
  static const std::regex kId("[a-z0-9-]{1,32}");
  // "demo" with no '=' or "demo=" with nothing after it is refused here. "=emu:" passes this
  // check, but its empty id then fails the regex below.
  if (eq == std::string::npos || eq + 1 == text.size()) {
    *error = "--register " + text + ": expected ID=PORT (for example demo=emu: or till-1=COM3)";
    return std::nullopt;
  }
  RegisterConfig r;
  r.id = text.substr(0, eq);
  r.port = text.substr(eq + 1);
  // It stays 0 until main gives it either the COM number or a number from the mapped range.
  r.portNumber = 0;
  if (!std::regex_match(r.id, kId)) {
    *error = "--register " + text + ": the id \"" + r.id + "\" must be 1 to 32 of a-z, 0-9 and -";
    return std::nullopt;
  }
  return r;
}

// COMn (any letter case, n 1..255) as n; 0 otherwise.
int ComNumber(const std::string& port) {
  static const std::regex kCom("[Cc][Oo][Mm]([0-9]{1,3})");
  std::smatch m;
  // regex_match must cover the whole text: "COM3" gives 3, "com300" matches but is out of range
  // and gives 0, and "COM1000" or "/dev/ttyS0" gives 0. stoi never sees more than three digits, so
  // it cannot overflow.
  if (!std::regex_match(port, m, kCom)) return 0;
  const int n = std::stoi(m[1].str());
  return n >= 1 && n <= 255 ? n : 0;
}

// The one line of a secret's file (option names the option for messages; what names the secret).
std::optional<std::string> ReadSecretLine(const std::string& option, const std::string& file, const char* what,
                                          std::string* error) {
  // Binary mode keeps any '\r', so a file written with CRLF endings is trimmed the same way as one
  // with LF.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = option + " " + file + ": cannot be read";
    return std::nullopt;
  }
  std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only trailing blanks and line ends are cut: "secret \r\n" becomes "secret". Leading and inner
  // characters are kept.
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' || token.back() == '\t'))
    token.pop_back();
  // A line break still present after trimming means the file holds more than one line. An empty or
  // whitespace-only file leaves an empty token. Both are refused.
  if (token.empty() || token.find_first_of("\r\n") != std::string::npos) {
    *error = option + " " + file + ": must hold one line, the " + what;
    return std::nullopt;
  }
  return token;
}

std::optional<std::string> ReadToken(const std::string& file, std::string* error) {
  return ReadSecretLine("--token-file", file, "token", error);
}

}  // namespace

int main(int argc, char** argv) {
  // This runs before anything else, so no thread exists yet when the stop signals are taken over.
  zuv::service::HoldStopSignals();
  // "emu:" ports for the receipts' own line, as the driver has them for its jobs.
  zuv::emulator::RegisterEmulatedLines();
  CLI::App app{
      "zuvd: the registers as a local HTTP/JSON service under /api/v1 (docs/service.md). Each register gets\n"
      "its own thread and data folder DIR/registers/ID/, each job its folder DIR/jobs/JOBID/; jobs and their\n"
      "results are kept in DIR/zuvd.sqlite. Without --register and --data it serves one emulated register\n"
      "\"demo\" on emu: with its data in a temporary folder.",
      "zuvd"};
  std::string listen = "127.0.0.1:8734", dataDir, tokenFile, allowOrigin, passwordFile;
  std::vector<std::string> registers;
  app.add_option("--listen", listen, "HOST:PORT to listen on (port 0: any free port)")->capture_default_str();
  app.add_option("--data", dataDir, "the service's data folder DIR");
  app.add_option("--register", registers,
                 "a register ID=PORT; ID is [a-z0-9-]{1,32}, PORT is COM1, a device path, tcp:HOST:PORT, emu: or "
                 "emu+save:FILE")
      ->take_all();
  app.add_option("--token-file", tokenFile,
                 "a file holding the token every request must carry as \"Authorization: Bearer TOKEN\"; required to "
                 "listen on an address other than loopback");
  app.add_option("--allow-origin", allowOrigin, "the one browser origin given CORS access (for example http://localhost:3000)");
  app.add_option("--operator-password-file", passwordFile,
                 "a file whose one line is the operator's password, sent to the register with a receipt's operator");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  zuv::service::ServiceOptions options;
  options.allowOrigin = allowOrigin;
  // The split is at the last colon, so "[::1]:8734" gives the host "[::1]" and the port "8734". An
  // empty host and a port that is not 1 to 5 digits up to 65535 are refused. The five-digit limit
  // keeps stoi from overflowing. Port 0 passes.
  const std::size_t colon = listen.rfind(':');
  const std::string portText = colon == std::string::npos ? "" : listen.substr(colon + 1);
  if (colon == std::string::npos || colon == 0 || portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos || std::stoi(portText) > 65535) {
    std::cerr << "zuvd: --listen " << listen << ": expected HOST:PORT, for example 127.0.0.1:8734\n";
    return kExitUsage;
  }
  options.host = listen.substr(0, colon);
  // Brackets are stripped: "[::1]" becomes "::1". "[]" is not longer than 2, so it is kept as
  // written.
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
    options.host = options.host.substr(1, options.host.size() - 2);
  options.port = std::stoi(portText);
  std::string error;
  // Both secret files are read before the loopback check, so an unreadable file is reported even
  // for a loopback address.
  if (!tokenFile.empty()) {
    std::optional<std::string> token = ReadToken(tokenFile, &error);
    if (!token) {
      std::cerr << "zuvd: " << error << "\n";
      return kExitUsage;
    }
    options.token = *token;
  }
  if (!passwordFile.empty()) {
    std::optional<std::string> password = ReadSecretLine("--operator-password-file", passwordFile, "password", &error);
    if (!password) {
      std::cerr << "zuvd: " << error << "\n";
      return kExitUsage;
    }
    options.operatorPassword = *password;
  }
  // On an address other than loopback, requests must carry a token, so the service refuses to
  // start without one.
  if (!zuv::service::IsLoopback(options.host) && options.token.empty()) {
    std::cerr << "zuvd: --listen " << listen << " is not a loopback address: give --token-file\n";
    return kExitUsage;
  }

  // With no --register, one emulated register "demo" is served on emu:.
  if (registers.empty()) registers.push_back("demo=emu:");
  std::set<std::string> ids;
  std::set<int> taken;
  for (const std::string& text : registers) {
    std::optional<RegisterConfig> r = ParseRegister(text, &error);
    if (!r) {
      std::cerr << "zuvd: " << error << "\n";
      return kExitUsage;
    }
    if (!ids.insert(r->id).second) {
      std::cerr << "zuvd: --register " << text << ": the id " << r->id << " is given twice\n";
      return kExitUsage;
    }
    // A COMn port keeps its own number. "taken" collects these numbers, so "COM3" and "com3" given
    // twice are refused, and the mapped numbers below avoid them.
    r->portNumber = static_cast<std::int16_t>(ComNumber(r->port));
    if (r->portNumber != 0 && !taken.insert(r->portNumber).second) {
      std::cerr << "zuvd: --register " << text << ": port " << r->port << " is given twice\n";
      return kExitUsage;
    }
    options.registers.push_back(*r);
  }
  // Other ports reach the driver through the port map's variables, before any thread starts.
  int next = kFirstMappedPort;
  // Every register that is not on a COM port gets a number counting down from 250, skipping taken
  // ones. With COM250 given, the first device path gets 249 and the next one 248. The port text is
  // stored in the variable ZUVNOLVA_COM followed by that number.
  for (RegisterConfig& r : options.registers) {
    if (r.portNumber != 0) continue;
    while (taken.count(next)) --next;
    taken.insert(next);
    r.portNumber = static_cast<std::int16_t>(next);
    SetEnvironment("ZUVNOLVA_COM" + std::to_string(next), r.port);
  }

  // Without --data, the folder is made under the system's temporary folder, named "zuvd-" plus the
  // first 12 characters of a new job id.
  if (dataDir.empty()) {
    const fs::path temp = fs::temp_directory_path() / ("zuvd-" + zuv::service::NewJobId().substr(0, 12));
    dataDir = temp.string();
  }
  std::error_code ec;
  // A folder that already exists is not an error. Any failure ends with exit code 1.
  fs::create_directories(dataDir, ec);
  if (ec) {
    std::cerr << "zuvd: --data " << dataDir << ": " << ec.message() << "\n";
    return kExitFailure;
  }
  options.dataDir = dataDir;
  bool busy = false;
  // busy tells apart another process holding the folder from other failures. The lock lives in
  // main's scope, so it is held for as long as the service runs.
  std::unique_ptr<zuv::launcher::DataFolderLock> lock = zuv::launcher::LockDataFolder(dataDir, &busy, &error);
  if (!lock) {
    std::cerr << "zuvd: --data " << dataDir << ": " << (busy ? "another process works in this folder: " : "") << error << "\n";
    return kExitFailure;
  }

  // The service gets a factory that makes a driver on request and, when that fails, sets the
  // reason through its argument.
  auto service = zuv::service::Service::Create(options, [](std::string* why) { return zuv::launcher::CreateDriver(why); });
  if (!service.ok()) {
    std::cerr << "zuvd: " << service.status().message() << "\n";
    return kExitFailure;
  }
  // Bind gives the port actually bound, which is printed below. With --listen HOST:0 this is the
  // port the system chose.
  zuv::StatusOr<int> port = (*service)->Bind();
  if (!port.ok()) {
    std::cerr << "zuvd: " << port.status().message() << "\n";
    return kExitFailure;
  }
  // An IPv6 host is wrapped in brackets again for the message, as in "[::1]:8734". std::endl
  // flushes, so a reader of standard output sees the line at once.
  std::cout << "zuvd: listening on " << (options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host)
            << ":" << *port << " with data in " << dataDir << std::endl;
  zuv::service::Service* running = service->get();
  // The detached thread waits for a stop signal and then calls Stop. Serve blocks on this thread
  // until that happens.
  std::thread([running] {
    zuv::service::WaitForStopSignal();
    running->Stop();
  }).detach();
  running->Serve();
  // The service is destroyed before main returns, while the data folder lock is still held.
  service->reset();
  return 0;
}
