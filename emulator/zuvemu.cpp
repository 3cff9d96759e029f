// zuvemu: the register emulator as a program (docs/zuvemu.md).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>

#include "emulator/emulator_server.h"
#include "kit/line_settings.h"
#include "kit/seven_bit_stream.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "platform/tcp.h"

namespace {

using zuv::emulator::Emulator;
using zuv::emulator::ServeEnd;

std::atomic<bool> g_stop{false};

extern "C" void OnSignal(int) { g_stop = true; }

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool SplitHostPort(const std::string& text, std::string* host, std::uint16_t* port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string p = text.substr(colon + 1);
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  long v = std::stol(p);
  if (v > 65535) return false;
  *host = text.substr(0, colon);
  *port = static_cast<std::uint16_t>(v);
  return true;
}

// A fraction of frames: a number from 0 to 1 (CLI::Range lets "nan" through).
const CLI::Validator kFraction(
    [](std::string& text) -> std::string {
      double value = 0;
      if (!CLI::detail::lexical_cast(text, value) || !(value >= 0.0 && value <= 1.0))
        return "\"" + text + "\" is not a fraction (a number from 0 to 1)";
      return {};
    },
    "FRACTION 0..1");

// Why --save FILE cannot be written at the end, or "": whatever already stands at FILE must be
// a regular file, since the image replaces it (a device or a folder would be destroyed).
std::string SaveTargetProblem(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  return "--save " + path + ": exists and is not a regular file; the image would replace it";
}

// True when what stands at path is a symbolic link to a pseudo-terminal's slave: what --pty
// leaves behind when zuvemu was killed. Nothing else at LINK is ours to replace or delete.
bool IsPseudoTerminalLink(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return false;
  const std::string target = std::filesystem::read_symlink(path, ec).string();
  return !ec && target.rfind("/dev/pts/", 0) == 0;
}

// Why --pty LINK cannot be made, or "".
std::string PtyLinkProblem(const std::string& link) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(link, ec);
  if (!std::filesystem::exists(status) || IsPseudoTerminalLink(link)) return {};
  return "--pty " + link + ": something that is not a pseudo-terminal link of zuvemu is there; remove it or "
         "choose another name";
}

// Stops the emulator when a signal arrives, from a watcher thread: a signal handler may only set
// a flag.
class SignalWatch {
 public:
  explicit SignalWatch(Emulator& emu, zuv::platform::TcpListener* listener = nullptr)
      : thread_([this, &emu, listener] {
          std::unique_lock<std::mutex> lock(mu_);
          while (!done_ && !g_stop) cv_.wait_for(lock, std::chrono::milliseconds(100));
          if (g_stop) {
            emu.Stop();
            if (listener) listener->Close();
          }
        }) {}
  ~SignalWatch() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zuvemu: an emulated fiscal register of the Quentra line. It answers the register link of the device kit\n"
      "(docs/link-protocol.md) on a pseudo-terminal, a TCP port on loopback or a serial line, keeps its state\n"
      "in a JSON register image (docs/register-image.md) and can inject line faults.",
      "zuvemu"};
  std::string image_path;
  std::string pty_link, listen, serial, line = "9600,N,8,1", save;
  int baud = 0;
  bool pace = false;
  zuv::emulator::ServerOptions options;
  double delay_fraction = 0;
  app.add_option("image", image_path, "register image (JSON); \"-\" for the built-in default image")->required();
  auto* pty_opt = app.add_option("--pty", pty_link, "serve a new pseudo-terminal; LINK becomes a symbolic link to its slave");
  auto* listen_opt = app.add_option("--listen", listen, "serve TCP connections on HOST:PORT, one at a time (port 0: any)");
  auto* serial_opt = app.add_option("--serial", serial, "serve a serial device (/dev/ttyS0, \\\\.\\COM2)");
  pty_opt->excludes(listen_opt)->excludes(serial_opt);
  listen_opt->excludes(serial_opt);
  app.add_option("--line", line, "line settings of --serial, e.g. 9600,N,8,1")->capture_default_str();
  app.add_option("--baud", baud, "line speed for --pace and the link timing (default: that of --line)");
  app.add_flag("--pace", pace, "hold every byte for its wire time at the line speed");
  app.add_option("--save", save, "write the final register image to FILE on exit");
  app.add_option("--seed", options.seed, "seed of the fault generator")->capture_default_str();
  app.add_option("--drop", options.faults.drop, "fraction of frames lost (each direction)")->check(kFraction);
  app.add_option("--corrupt", options.faults.corrupt, "fraction of frames damaged")->check(kFraction);
  app.add_option("--duplicate", options.faults.duplicate, "fraction of frames delivered twice")->check(kFraction);
  app.add_option("--delay", delay_fraction, "fraction of frames held back")->check(kFraction);
  app.add_option("--delay-ms", options.faults.delay_ms, "longest hold of a delayed frame")->capture_default_str();
  app.add_option("--disconnect-after", options.disconnect_after, "hang up after receiving N frames");
  app.add_option("--silent-after", options.silent_after, "ignore every frame after the first N (0: answer nothing)");
  app.add_flag("--refuse-attach", options.engine.refuse_attach, "refuse every attach of a kit component (code 20)");
  app.add_option("--hang-up-after-op", options.hang_up_after_op,
                 "hang up right after executing the first request of this link operation (e.g. 19 for the "
                 "closure end), before its answer leaves")
      ->check(CLI::Range(0, 255));
  app.add_flag("--without-once", options.without_once,
               "do not offer the link's exactly-once extension (a register from before it)");
  app.add_flag("--alternate-54-55", options.engine.alternate_54_55, "answer every article write with 54, 55, 54, ...");
  app.add_option("--report-ms", options.report_ms, "printing time of reports; the client is told WORKING first");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }
  options.faults.delay = delay_fraction;
  if (delay_fraction > 0 && options.faults.delay_ms == 0) options.faults.delay_ms = 500;

  std::string error;
  auto line_settings = zuv::kit::ParseLineSettings(line, &error);
  if (!line_settings) {
    std::cerr << "zuvemu: --line: " << error << "\n";
    return kExitUsage;
  }
  options.baud = baud > 0 ? baud : line_settings->baud;
  options.bits_per_char = zuv::kit::BitsPerChar(*line_settings);
  options.pace = pace;

  auto image = image_path == "-" ? zuv::emulator::ParseImage(zuv::emulator::DefaultImageJson(), "built-in image", &error)
                                 : zuv::emulator::LoadImage(image_path, &error);
  if (!image) {
    std::cerr << "zuvemu: " << error << "\n";
    return kExitUsage;
  }
  std::string host;
  std::uint16_t port = 0;
  if (!listen.empty() && !SplitHostPort(listen, &host, &port)) {
    std::cerr << "zuvemu: --listen \"" << listen << "\": expected HOST:PORT\n";
    return kExitUsage;
  }
  if (pty_link.empty() && listen.empty() && serial.empty()) {
    std::cerr << "zuvemu: nothing to serve: give --pty LINK, --listen HOST:PORT or --serial DEVICE\n";
    return kExitUsage;
  }
  for (const std::string& problem : {save.empty() ? std::string() : SaveTargetProblem(save),
                                     pty_link.empty() ? std::string() : PtyLinkProblem(pty_link)}) {
    if (problem.empty()) continue;
    std::cerr << "zuvemu: " << problem << "\n";
    return kExitUsage;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  Emulator emu(std::move(*image), options);
  int rc = kExitOk;
  int hang_ups = 0;  // --disconnect-after firings (a pseudo-terminal ends at the first)

  if (!pty_link.empty()) {
    auto opened = zuv::platform::OpenPseudoTerminal();
    if (!opened.ok()) {
      std::cerr << "zuvemu: " << opened.status().message() << "\n";
      return kExitFailure;
    }
    zuv::platform::PseudoTerminal& pty = *opened;
    std::error_code ec;
    if (IsPseudoTerminalLink(pty_link)) std::filesystem::remove(pty_link, ec);  // left by a killed zuvemu
    std::filesystem::create_symlink(pty.slave_path, pty_link, ec);
    if (ec) {
      std::cerr << "zuvemu: " << pty_link << ": cannot link to " << pty.slave_path << ": " << ec.message() << "\n";
      return kExitFailure;
    }
    std::cout << "zuvemu: ready on " << pty.slave_path << " (" << pty_link << ")" << std::endl;
    {
      SignalWatch watch(emu);
      if (emu.Serve(*pty.master) == ServeEnd::kHungUp) hang_ups = 1;
    }
    pty.master.reset();
    // Only the link made above: whatever replaced it meanwhile stays.
    if (std::filesystem::read_symlink(pty_link, ec) == pty.slave_path) std::filesystem::remove(pty_link, ec);
  } else if (!listen.empty()) {
    auto listener = zuv::platform::ValueOrError(zuv::platform::ListenTcp(host, port), &error);
    if (!listener) {
      std::cerr << "zuvemu: " << error << "\n";
      return kExitFailure;
    }
    std::cout << "zuvemu: ready on tcp:" << host << ":" << listener->port() << std::endl;
    SignalWatch watch(emu, listener.get());
    while (!g_stop) {
      auto conn = listener->Accept(200);
      if (!conn.ok()) {
        if (conn.status().code() != zuv::StatusCode::kTimedOut) {
          if (!g_stop) {
            std::cerr << "zuvemu: " << conn.status().message() << "\n";
            rc = kExitFailure;
          }
          break;
        }
        continue;
      }
      const ServeEnd end = emu.Serve(**conn);
      if (end == ServeEnd::kStopped) break;
      if (end == ServeEnd::kHungUp) ++hang_ups;
    }
  } else {
    auto stream = zuv::platform::ValueOrError(zuv::platform::OpenSerialPort(serial, *line_settings), &error);
    if (!stream) {
      std::cerr << "zuvemu: " << error << "\n";
      return kExitFailure;
    }
    if (line_settings->data_bits == 7) stream = std::make_unique<zuv::kit::SevenBitStream>(std::move(stream));
    std::cout << "zuvemu: ready on " << serial << " at " << zuv::kit::FormatLineSettings(*line_settings) << std::endl;
    SignalWatch watch(emu);
    emu.Serve(*stream);
  }

  if (!save.empty() && !zuv::emulator::SaveImage(emu.Snapshot(), save, &error)) {
    std::cerr << "zuvemu: " << error << "\n";
    rc = kExitFailure;
  }
  auto st = emu.stats();
  std::cerr << "zuvemu: " << st.frames_received << " frames received, " << st.frames_sent << " sent, " << st.executed
            << " requests executed, " << st.repeats_answered << " repeats answered from store\n";
  // Second line, for soak and bench scripts: bytes on the wire and the faults injected (both
  // directions).
  const auto& fi = st.faults_in;
  const auto& fo = st.faults_out;
  std::cerr << "zuvemu: " << st.bytes_received << " bytes received, " << st.bytes_sent << " sent; faults: "
            << fi.dropped + fo.dropped << " dropped, " << fi.corrupted + fo.corrupted << " corrupted, "
            << fi.duplicated + fo.duplicated << " duplicated, " << fi.delayed + fo.delayed << " delayed, " << hang_ups
            << " hang-ups\n";
  return rc;
}
