// zuvlink: one request to a register over the link, from the command line (docs/zuvemu.md).
// For integrators checking a line, and for scripts driving zuvemu.
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "emulator/app_frame.h"
#include "kit/line_settings.h"
#include "kit/link_endpoint.h"
#include "kit/link_open.h"

namespace {

using zuv::kit::Int;
using zuv::kit::Items;
using zuv::kit::Op;
using zuv::kit::Text;

// These exit statuses match the help text. An answered call exits 0 whatever code the register
// returned, so only a time-out, a lost line and bad use are non-zero.
constexpr int kExitAnswered = 0;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 3;
constexpr int kExitDisconnected = 4;

// "12" is an integer item, anything else a text; "s:12" forces a text.
zuv::kit::Item ItemOf(const std::string& arg) {
  if (arg.rfind("s:", 0) == 0) return Text(arg.substr(2));
  // Accepts only digits with at most one leading minus, under 19 characters so stoll stays in
  // range. So "-12" is Int(-12), "007" is Int(7), and "1-2" or "-" become texts.
  if (!arg.empty() && arg.size() < 19 && arg.find_first_not_of("-0123456789") == std::string::npos &&
      arg.find('-', 1) == std::string::npos && arg != "-")
    return Int(std::stoll(arg));
  return Text(arg);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zuvlink: sends one request to a register over the link and prints the answer items.\n"
      "Requests: serial | counter ID | closure | app NUMBER [FIELD...] | display ROW TEXT |\n"
      "          raw OP [ITEM...]  (OP a number, e.g. 0x20; items: numbers are integers, s:TEXT texts)\n"
      "Exit status: 0 answered (whatever the register's code), 3 timed out, 4 line gone, 2 bad use.",
      "zuvlink"};
  std::string target_text, line = "9600,N,8,1";
  std::vector<std::string> request;
  // Zero means the option was not given. Any value below 1 keeps the timing that TimingFor chose.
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

  std::string error;
  auto settings = zuv::kit::ParseLineSettings(line, &error);
  // ParsePortTarget runs only when the line settings parsed, so error holds the message of
  // whichever failed first.
  auto target = settings ? zuv::kit::ParsePortTarget(target_text, "", &error) : std::nullopt;
  if (!target) {
    std::cerr << "zuvlink: " << error << "\n";
    return kExitUsage;
  }

  const std::string& what = request[0];
  std::vector<std::pair<Op, Items>> calls;
  bool app_frame = false;
  // need(n) requires n arguments after the request word and otherwise ends the process with
  // kExitUsage, before any line is opened.
  auto need = [&](std::size_t n) {
    if (request.size() < n + 1) {
      std::cerr << "zuvlink: " << what << " needs " << n << " argument(s)\n";
      std::exit(kExitUsage);
    }
  };
  if (what == "serial") {
    calls.push_back({Op::kSerialNumber, {}});
  } else if (what == "counter") {
    need(1);
    calls.push_back({Op::kFiscalCounter, {ItemOf(request[1])}});
  } else if (what == "closure") {
    // A closure is two calls sent in order on one link; a time-out or lost line on the first ends
    // the program before the second is sent.
    calls.push_back({Op::kFiscalClosure, {}});
    calls.push_back({Op::kFiscalClosureEnd, {}});
  } else if (what == "display") {
    need(2);
    calls.push_back({Op::kDisplayText, {ItemOf(request[1]), Text(request[2])}});
  } else if (what == "app") {
    need(1);
    // With only "app N" given, the field list is empty.
    std::vector<std::string> fields(request.begin() + 2, request.end());
    std::string frame = "$";
    frame += request[1];
    frame += zuv::emulator::EncodeAppFields(fields);
    calls.push_back({Op::kAppFrame, {Text(frame)}});
    app_frame = true;
  } else if (what == "raw") {
    need(1);
    Items items;
    for (std::size_t i = 2; i < request.size(); ++i) items.push_back(ItemOf(request[i]));
    // Base 0 lets OP be written in decimal, as 0x hex or as leading-zero octal.
    calls.push_back({static_cast<Op>(std::stoi(request[1], nullptr, 0)), items});
  } else {
    std::cerr << "zuvlink: unknown request \"" << what << "\" (see --help)\n";
    return kExitUsage;
  }

  // A target that cannot be opened counts as bad use (exit 2), not as a lost line.
  auto stream = zuv::kit::OpenPortTarget(*target, *settings, &error);
  if (!stream) {
    std::cerr << "zuvlink: " << error << "\n";
    return kExitUsage;
  }
  zuv::kit::LinkTiming timing = zuv::kit::TimingFor(*target, *settings);
  // The overrides replace only the fields that were given; the rest keep the values TimingFor
  // picked for this target and line.
  if (tries > 0) timing.max_tries = tries;
  if (answer_ms > 0) timing.answer_ms = static_cast<std::uint32_t>(answer_ms);
  zuv::kit::LinkEndpoint link(std::move(stream), timing);
  for (const auto& [op, items] : calls) {
    zuv::kit::Reply r = link.Ask(op, items);
    // A time-out names the target through Describe, while a lost line prints the link's own error
    // text.
    if (r.code == zuv::kit::kCodeTimedOut) {
      std::cerr << "zuvlink: no answer from " << target->Describe() << "\n";
      return kExitTimedOut;
    }
    if (r.code == zuv::kit::kCodeDisconnected) {
      std::cerr << "zuvlink: " << link.error() << "\n";
      return kExitDisconnected;
    }
    if (app_frame && r.code == 0) {
      // The response frame's fields, one per line.
      auto fields = zuv::emulator::ParseAppRequest("$0000" + zuv::kit::AsText(r.items, 1));
      if (fields) {
        for (const auto& f : fields->fields) std::cout << f << "\n";
        continue;
      }
    }
    // Non-app calls, app answers with a non-zero code, and app answers that don't parse all print
    // the items' description on one line.
    std::cout << zuv::kit::Describe(r.items) << "\n";
  }
  // Reached only when every call got an answer, whatever its code.
  return kExitAnswered;
}
