// zuvlink: one request to a register over the link, from the command line (docs/zuvemu.md).
// For integrators checking a line, and for scripts driving zuvemu.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/app_frame.h"
#include "emulator/emulated_lines.h"
#include "kit/line_settings.h"
#include "kit/link_endpoint.h"
#include "kit/link_open.h"

namespace {

using zuv::kit::Int;
using zuv::kit::Items;
using zuv::kit::Op;
using zuv::kit::Text;

constexpr int kExitAnswered = 0;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 3;
constexpr int kExitDisconnected = 4;

constexpr const char* kUsage =
    "Usage: zuvlink TARGET REQUEST... [--line SETTINGS] [--tries N] [--answer-ms MS]\n"
    "Requests: serial | counter ID | closure | app NUMBER [FIELD...] | display ROW TEXT |\n"
    "          raw OP [ITEM...]  (OP 0 to 255, e.g. 0x20; items: integers, or s:TEXT texts)\n";

// Bad use: the reason and the usage on standard error, exit status 2.
[[noreturn]] void BadUse(const std::string& why) {
  std::cerr << "zuvlink: " << why << "\n" << kUsage;
  std::exit(kExitUsage);
}

// A whole word as an integer in base (0: decimal, or 0x hexadecimal), or nothing.
std::optional<long long> WholeNumber(const std::string& word, int base) {
  if (word.empty() || word.find_first_of(" \t+") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(word.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// "12" and "-5" are integer items, "s:12" and any other word texts. A word of digits that is no
// 64-bit integer is bad use, not quietly a text.
zuv::kit::Item ItemOf(const std::string& arg) {
  if (arg.rfind("s:", 0) == 0) return Text(arg.substr(2));
  const std::string digits = !arg.empty() && arg[0] == '-' ? arg.substr(1) : arg;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return Text(arg);
  auto value = WholeNumber(arg, 10);
  if (!value) BadUse("item \"" + arg + "\" is not a 64-bit integer (write s:" + arg + " for a text)");
  return Int(*value);
}

using Call = std::pair<Op, Items>;

// The calls a request of the command line makes, in order; bad use ends the program.
struct Calls {
  std::vector<Call> calls;
  bool app_frame = false;  // the answer is an application frame: printed one field a line
};

// app NUMBER [FIELD...]: one application frame.
Call AppFrameCall(const std::vector<std::string>& request) {
  auto command = request[1].find_first_not_of("0123456789") == std::string::npos ? WholeNumber(request[1], 10)
                                                                                 : std::nullopt;
  if (!command || *command > zuv::app_frame::kMaxCommand)
    BadUse("app: command \"" + request[1] + "\" is not a number from 0 to 9999");
  std::string frame = zuv::app_frame::RequestHead(static_cast<int>(*command));
  for (std::size_t i = 2; i < request.size(); ++i) {
    if (request[i].size() > zuv::app_frame::kMaxFieldLength)
      BadUse("app: field " + std::to_string(i - 1) + " is longer than 223 characters");
    zuv::app_frame::AppendField(frame, request[i]);
  }
  return {Op::kAppFrame, {Text(frame)}};
}

// raw OP [ITEM...]
Call RawCall(const std::vector<std::string>& request) {
  Items items;
  for (std::size_t i = 2; i < request.size(); ++i) items.push_back(ItemOf(request[i]));
  auto op = WholeNumber(request[1], 0);
  if (!op || *op < 0 || *op > 255) BadUse("raw: operation \"" + request[1] + "\" is not a number from 0 to 255");
  return {static_cast<Op>(*op), items};
}

Calls CallsOf(const std::vector<std::string>& request) {
  const std::string& what = request[0];
  auto need = [&](std::size_t n) {
    if (request.size() < n + 1) BadUse(what + " needs " + std::to_string(n) + " argument(s)");
  };
  Calls c;
  if (what == "serial") {
    c.calls.push_back({Op::kSerialNumber, {}});
  } else if (what == "counter") {
    need(1);
    c.calls.push_back({Op::kFiscalCounter, {ItemOf(request[1])}});
  } else if (what == "closure") {
    c.calls.push_back({Op::kFiscalClosure, {}});
    c.calls.push_back({Op::kFiscalClosureEnd, {}});
  } else if (what == "display") {
    need(2);
    c.calls.push_back({Op::kDisplayText, {ItemOf(request[1]), Text(request[2])}});
  } else if (what == "app") {
    need(1);
    c.calls.push_back(AppFrameCall(request));
    c.app_frame = true;
  } else if (what == "raw") {
    need(1);
    c.calls.push_back(RawCall(request));
  } else {
    BadUse("unknown request \"" + what + "\"");
  }
  return c;
}

// Makes the calls over the opened line, printing each answer; the exit status.
int MakeCalls(const Calls& c, zuv::kit::OpenedLine opened, zuv::kit::LinkTiming timing, const std::string& target) {
  int status = kExitAnswered;
  zuv::kit::LinkEndpoint link(std::move(opened.stream), timing);
  for (const auto& [op, items] : c.calls) {
    zuv::kit::Reply r = link.Ask(op, items);
    if (r.code == zuv::kit::kCodeTimedOut) {
      std::cerr << "zuvlink: no answer from " << target << "\n";
      status = kExitTimedOut;
      break;
    }
    if (r.code == zuv::kit::kCodeDisconnected) {
      std::cerr << "zuvlink: " << link.error() << "\n";
      status = kExitDisconnected;
      break;
    }
    if (c.app_frame && r.code == 0) {
      // The response frame's fields, one per line.
      if (auto fields = zuv::app_frame::SplitFields(zuv::kit::AsText(r.items, 1))) {
        for (const auto& f : *fields) std::cout << f << "\n";
        continue;
      }
    }
    std::cout << zuv::kit::Describe(r.items) << "\n";
  }
  // The line's last step: an emu+save register stops and writes its image back.
  std::string finish_error;
  if (opened.finish && !opened.finish(&finish_error)) {
    std::cerr << "zuvlink: " << finish_error << "\n";
    if (status == kExitAnswered) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zuvlink: sends one request to a register over the link and prints the answer items.\n"
      "Requests: serial | counter ID | closure | app NUMBER [FIELD...] | display ROW TEXT |\n"
      "          raw OP [ITEM...]  (OP 0 to 255, e.g. 0x20; items: integers, or s:TEXT texts)\n"
      "Exit status: 0 answered (whatever the register's code), 3 timed out, 4 line gone, 2 bad use,\n"
      "1 an emu+save image not written back.",
      "zuvlink"};
  std::string target_text, line = "9600,N,8,1";
  std::vector<std::string> request;
  int tries = 0, answer_ms = 0;
  app.add_option("target", target_text, "device path, tcp:HOST:PORT, emu:IMAGE.json or emu:")->required();
  app.add_option("request", request, "the request and its arguments")->required();
  app.add_option("--line", line, "line settings of a serial device")->capture_default_str();
  app.add_option("--tries", tries, "sends of a request before giving up");
  app.add_option("--answer-ms", answer_ms, "register turnaround allowance in milliseconds");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  zuv::emulator::RegisterEmulatedLines();
  std::string error;
  auto settings = zuv::kit::ParseLineSettings(line, &error);
  auto target = settings ? zuv::kit::ParsePortTarget(target_text, "", &error) : std::nullopt;
  if (!target) {
    std::cerr << "zuvlink: " << error << "\n";
    return kExitUsage;
  }
  const Calls calls = CallsOf(request);

  zuv::kit::OpenedLine opened = zuv::kit::OpenPortTarget(*target, *settings, &error);
  if (!opened.stream) {
    std::cerr << "zuvlink: " << error << "\n";
    return kExitUsage;
  }
  zuv::kit::LinkTiming timing = opened.timing;
  if (tries > 0) timing.max_tries = tries;
  if (answer_ms > 0) timing.answer_ms = static_cast<std::uint32_t>(answer_ms);
  return MakeCalls(calls, std::move(opened), timing, target->Describe());
}
