// zuvemu: the register emulator as a program (docs/zuvemu.md).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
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

// Set only by OnSignal and read by the accept loop of ServeTcp and by the SignalWatch thread; it
// is atomic because it is written from a signal handler and read from other threads.
std::atomic<bool> g_stop{false};

// Declared extern "C" so that std::signal can take it; it only sets g_stop, and a SignalWatch
// thread turns that flag into Emulator::Stop.
extern "C" void OnSignal(int) { g_stop = true; }

// The exit code is 1 when a line cannot be opened, when an accept fails or when --save fails; it
// is 2 for command-line errors and anything Prepare rejects.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool SplitHostPort(const std::string& text, std::string* host, std::uint16_t* port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string p = text.substr(colon + 1);
  // Five digits at most, and digits only, keep std::stol from throwing: 99999 fits any long and is
  // refused by the next test.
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
      // The test is negated, so NaN fails it as well, because every comparison with NaN is false.
      // "0.25" passes and "1.5" fails; an empty return tells CLI11 that the value is valid.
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
  // A missing file, or one whose status cannot be read, is no problem here, since saving creates
  // it. std::filesystem::status follows symbolic links, so a link to a regular file also passes.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  return "--save " + path + ": exists and is not a regular file; the image would replace it";
}

// True when what stands at path is a symbolic link to a pseudo-terminal's slave: what --pty
// leaves behind when zuvemu was killed. Nothing else at LINK is ours to replace or delete.
bool IsPseudoTerminalLink(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so read_symlink runs only on a real link;
  // rfind(prefix, 0) == 0 tests whether the target starts with the prefix.
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return false;
  const std::string target = std::filesystem::read_symlink(path, ec).string();
  return !ec && target.rfind("/dev/pts/", 0) == 0;
}

// Why --pty LINK cannot be made, or "".
std::string PtyLinkProblem(const std::string& link) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(link, ec);
  // When the path is absent or its status cannot be read, exists() is false and the link may be
  // made.
  if (!std::filesystem::exists(status) || IsPseudoTerminalLink(link)) return {};
  return "--pty " + link + ": something that is not a pseudo-terminal link of zuvemu is there; remove it or "
         "choose another name";
}

// Stops the emulator when a signal arrives, from a watcher thread: a signal handler may only set
// a flag.
class SignalWatch {
 public:
  // The thread wakes every 100 ms to look at g_stop, because a signal handler cannot notify a
  // condition variable; the destructor wakes it at once through done_. On a signal it stops the
  // emulator and closes the listener, which makes a blocked Accept return.
  explicit SignalWatch(Emulator& emu, zuv::platform::TcpListener* listener = nullptr)
      : thread_([this, &emu, listener] {
          std::unique_lock<std::mutex> lock(mu_);
          while (!done_ && !g_stop) cv_.wait_for(lock, std::chrono::milliseconds(100));
          if (g_stop) {
            emu.Stop();
            if (listener) listener->Close();
          }
        }) {}
  // Joins the thread, so an object declared after the stream or listener it guards is destroyed
  // first, and Close never reaches a destroyed listener.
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
  // Declared last on purpose: members are built in order, so mu_, cv_ and done_ exist before the
  // thread that uses them starts.
  std::thread thread_;
};

// What the command line asks for.
struct Arguments {
  std::string image_path;
  // line keeps its default even without --serial, because Prepare always takes the baud and the
  // bits per character from it.
  std::string pty_link, listen, serial, line = "9600,N,8,1", save;
  // A baud of 0 means the speed given by --line.
  int baud = 0;
  bool pace = false;
  // Kept apart from options.faults.delay because Prepare copies it there and also fills in a
  // default hold time.
  double delay_fraction = 0;
  zuv::emulator::ServerOptions options;
};

// Binds every option to a field of a, so a must outlive the parse; the three serve options exclude
// one another here, and Prepare demands at least one of them.
void DefineOptions(CLI::App& app, Arguments& a) {
  zuv::emulator::ServerOptions& options = a.options;
  app.add_option("image", a.image_path, "register image (JSON); \"-\" for the built-in default image")->required();
  auto* pty_opt = app.add_option("--pty", a.pty_link, "serve a new pseudo-terminal; LINK becomes a symbolic link to its slave");
  auto* listen_opt = app.add_option("--listen", a.listen, "serve TCP connections on HOST:PORT, one at a time (port 0: any)");
  auto* serial_opt = app.add_option("--serial", a.serial, "serve a serial device (/dev/ttyS0, \\\\.\\COM2)");
  pty_opt->excludes(listen_opt)->excludes(serial_opt);
  listen_opt->excludes(serial_opt);
  app.add_option("--line", a.line, "line settings of --serial, e.g. 9600,N,8,1")->capture_default_str();
  app.add_option("--baud", a.baud, "line speed for --pace and the link timing (default: that of --line)");
  app.add_flag("--pace", a.pace, "hold every byte for its wire time at the line speed");
  app.add_option("--save", a.save, "write the final register image to FILE on exit");
  app.add_option("--seed", options.seed, "seed of the fault generator")->capture_default_str();
  app.add_option("--drop", options.faults.drop, "fraction of frames lost (each direction)")->check(kFraction);
  app.add_option("--corrupt", options.faults.corrupt, "fraction of frames damaged")->check(kFraction);
  app.add_option("--duplicate", options.faults.duplicate, "fraction of frames delivered twice")->check(kFraction);
  app.add_option("--delay", a.delay_fraction, "fraction of frames held back")->check(kFraction);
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
  // The flag has no variable of its own: block_reads keeps the value ServerOptions gives it unless
  // the flag appears.
  app.add_flag_function("--no-block-reads", [&options](std::int64_t) { options.engine.block_reads = false; },
               "do not offer the link's block reads (a register from before them)");
  app.add_flag("--alternate-54-55", options.engine.alternate_54_55, "answer every article write with 54, 55, 54, ...");
  app.add_option("--report-ms", options.report_ms, "printing time of reports; the client is told WORKING first");
}

// Checks what the options say together and completes a.options; the register image and the
// line settings read on the way. Nothing on a usage error, after its message on stderr.
struct Prepared {
  zuv::emulator::RegisterImage image;
  zuv::platform::SerialSettings line;
  std::string host;
  std::uint16_t port = 0;
};
// Moves the options into a.options and parses the image. Each failure prints one message and
// returns nullopt, which main turns into exit code 2.
std::optional<Prepared> Prepare(Arguments& a) {
  a.options.faults.delay = a.delay_fraction;
  // A delay fraction with no hold time gets 500 ms; an explicit --delay-ms 0 is replaced the same
  // way.
  if (a.delay_fraction > 0 && a.options.faults.delay_ms == 0) a.options.faults.delay_ms = 500;

  std::string error;
  auto line_settings = zuv::kit::ParseLineSettings(a.line, &error);
  if (!line_settings) {
    std::cerr << "zuvemu: --line: " << error << "\n";
    return std::nullopt;
  }
  a.options.baud = a.baud > 0 ? a.baud : line_settings->baud;
  a.options.bits_per_char = zuv::kit::BitsPerChar(*line_settings);
  a.options.pace = a.pace;

  auto image = a.image_path == "-" ? zuv::emulator::ParseImage(zuv::emulator::DefaultImageJson(), "built-in image", &error)
                                   : zuv::emulator::LoadImage(a.image_path, &error);
  if (!image) {
    std::cerr << "zuvemu: " << error << "\n";
    return std::nullopt;
  }
  Prepared p{std::move(*image), *line_settings, {}, 0};
  if (!a.listen.empty() && !SplitHostPort(a.listen, &p.host, &p.port)) {
    std::cerr << "zuvemu: --listen \"" << a.listen << "\": expected HOST:PORT\n";
    return std::nullopt;
  }
  // The excludes() calls allow at most one line to serve; this check requires at least one.
  if (a.pty_link.empty() && a.listen.empty() && a.serial.empty()) {
    std::cerr << "zuvemu: nothing to serve: give --pty LINK, --listen HOST:PORT or --serial DEVICE\n";
    return std::nullopt;
  }
  // --save is checked before serving, so a bad target is reported now and not after the whole
  // session; the first problem found is the only one printed.
  for (const std::string& problem : {a.save.empty() ? std::string() : SaveTargetProblem(a.save),
                                     a.pty_link.empty() ? std::string() : PtyLinkProblem(a.pty_link)}) {
    if (problem.empty()) continue;
    std::cerr << "zuvemu: " << problem << "\n";
    return std::nullopt;
  }
  return p;
}

// How serving a line ended for main: its exit code, the --disconnect-after firings, and whether
// the line was opened at all (a line that could not be opened ends zuvemu without saving).
struct Served {
  int rc = kExitOk;
  int hang_ups = 0;
  bool opened = true;
};
// Makes main end at once with code 1, without saving and without printing statistics.
constexpr Served kNotOpened{kExitFailure, 0, false};

// One pseudo-terminal, linked at `link` while it is served; it ends at the first hang-up.
Served ServePseudoTerminal(Emulator& emu, const std::string& link) {
  auto opened = zuv::platform::OpenPseudoTerminal();
  if (!opened.ok()) {
    std::cerr << "zuvemu: " << opened.status().message() << "\n";
    return kNotOpened;
  }
  zuv::platform::PseudoTerminal& pty = *opened;
  std::error_code ec;
  // This path may have changed since Prepare checked it, so it is checked again: only a stale
  // pseudo-terminal link is removed, and anything else makes create_symlink fail below.
  if (IsPseudoTerminalLink(link)) std::filesystem::remove(link, ec);  // left by a killed zuvemu
  std::filesystem::create_symlink(pty.slave_path, link, ec);
  if (ec) {
    std::cerr << "zuvemu: " << link << ": cannot link to " << pty.slave_path << ": " << ec.message() << "\n";
    return kNotOpened;
  }
  // std::endl flushes, so a script waiting for "ready" sees it before any traffic.
  std::cout << "zuvemu: ready on " << pty.slave_path << " (" << link << ")" << std::endl;
  Served served;
  {
    // The scope joins the watcher before the master is closed; only one Serve call runs, so the
    // first hang-up ends the session.
    SignalWatch watch(emu);
    if (emu.Serve(*pty.master) == ServeEnd::kHungUp) served.hang_ups = 1;
  }
  pty.master.reset();
  // Only the link made above: whatever replaced it meanwhile stays.
  if (std::filesystem::read_symlink(link, ec) == pty.slave_path) std::filesystem::remove(link, ec);
  return served;
}

// TCP connections on host:port, one at a time, until a signal or Stop().
Served ServeTcp(Emulator& emu, const std::string& host, std::uint16_t port) {
  std::string error;
  // Port 0 lets the system choose, and listener->port() then prints the port it really got.
  auto listener = zuv::platform::ValueOrError(zuv::platform::ListenTcp(host, port), &error);
  if (!listener) {
    std::cerr << "zuvemu: " << error << "\n";
    return kNotOpened;
  }
  std::cout << "zuvemu: ready on tcp:" << host << ":" << listener->port() << std::endl;
  Served served;
  // Declared after the listener so that it is destroyed, and its thread joined, before the
  // listener it may close.
  SignalWatch watch(emu, listener.get());
  while (!g_stop) {
    // The call times out every so often so that the loop sees g_stop; a time-out only goes round
    // again.
    auto conn = listener->Accept(200);
    if (!conn.ok()) {
      if (conn.status().code() != zuv::StatusCode::kTimedOut) {
        // With g_stop set, the error comes from the watcher closing the listener, so it is a
        // normal end and not a failure.
        if (!g_stop) {
          std::cerr << "zuvemu: " << conn.status().message() << "\n";
          served.rc = kExitFailure;
        }
        break;
      }
      continue;
    }
    const ServeEnd end = emu.Serve(**conn);
    if (end == ServeEnd::kStopped) break;
    // Each hang-up is counted; the next pass of the loop accepts a new connection.
    if (end == ServeEnd::kHungUp) ++served.hang_ups;
  }
  return served;
}

Served ServeSerial(Emulator& emu, const std::string& device, const zuv::platform::SerialSettings& line) {
  std::string error;
  auto stream = zuv::platform::ValueOrError(zuv::platform::OpenSerialPort(device, line), &error);
  if (!stream) {
    std::cerr << "zuvemu: " << error << "\n";
    return kNotOpened;
  }
  // A line with 7 data bits is wrapped in SevenBitStream before serving.
  if (line.data_bits == 7) stream = std::make_unique<zuv::kit::SevenBitStream>(std::move(stream));
  std::cout << "zuvemu: ready on " << device << " at " << zuv::kit::FormatLineSettings(line) << std::endl;
  SignalWatch watch(emu);
  // How Serve ended is not used here: a serial line reports code 0 and no hang-ups.
  emu.Serve(*stream);
  return {};
}

void PrintStats(const zuv::emulator::ServerStats& st, int hang_ups) {
  std::cerr << "zuvemu: " << st.frames_received << " frames received, " << st.frames_sent << " sent, " << st.executed
            << " requests executed, " << st.repeats_answered << " repeats answered from store\n";
  // Second line, for soak and bench scripts: bytes on the wire and the faults injected (both
  // directions).
  const auto& fi = st.faults_in;
  const auto& fo = st.faults_out;
  // Each fault count printed is the sum of both directions.
  std::cerr << "zuvemu: " << st.bytes_received << " bytes received, " << st.bytes_sent << " sent; faults: "
            << fi.dropped + fo.dropped << " dropped, " << fi.corrupted + fo.corrupted << " corrupted, "
            << fi.duplicated + fo.duplicated << " duplicated, " << fi.delayed + fo.delayed << " delayed, " << hang_ups
            << " hang-ups\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zuvemu: an emulated fiscal register of the Quentra line. It answers the register link of the device kit\n"
      "(docs/link-protocol.md) on a pseudo-terminal, a TCP port on loopback or a serial line, keeps its state\n"
      "in a JSON register image (docs/register-image.md) and can inject line faults.",
      "zuvemu"};
  Arguments args;
  DefineOptions(app, args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help output exits through CLI11 with its own code; every other parse error prints its
    // message and returns 2.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }
  std::optional<Prepared> prepared = Prepare(args);
  if (!prepared) return kExitUsage;

  // The handlers are installed only after Prepare, so usage errors never touch g_stop.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  Emulator emu(std::move(prepared->image), args.options);
  Served served;
  if (!args.pty_link.empty()) {
    served = ServePseudoTerminal(emu, args.pty_link);
  } else if (!args.listen.empty()) {
    served = ServeTcp(emu, prepared->host, prepared->port);
  } else {
    served = ServeSerial(emu, args.serial, prepared->line);
  }
  // A line that never opened skips both saving and the statistics.
  if (!served.opened) return served.rc;
  std::string error;
  // The image is saved after serving, even when a signal ended it; a failed save makes the exit
  // code 1, but the statistics are still printed.
  if (!args.save.empty() && !zuv::emulator::SaveImage(emu.Snapshot(), args.save, &error)) {
    std::cerr << "zuvemu: " << error << "\n";
    served.rc = kExitFailure;
  }
  PrintStats(emu.stats(), served.hang_ups);
  return served.rc;
}
