#pragma once
// Kinds of line that the program around the kit adds to the port map. The kit itself opens
// serial devices and TCP connections; a target "NAME:ARGUMENT" whose NAME a program registered
// here is opened by that program's opener. The register emulator registers "emu" and
// "emu+save" this way (emulator/emulated_lines.h) in the programs and libraries that carry it.
//
// Register schemes at start-up, before any port is opened; lookups may then come from any
// thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/link_timing.h"
#include "platform/byte_stream.h"
#include "platform/serial_port.h"

namespace zuv::kit {

// An open line to the register and the link timing that suits it.
struct OpenedLine {
  std::unique_ptr<platform::ByteStream> stream;  // null when the line could not be opened
  LinkTiming timing;
  // The line's last step, run once after its stream was closed and before the stream is
  // destroyed: what the line owes at its end (an emulated register writes its state back).
  // False, with *error naming the file or port, when that was lost. Null: nothing owed.
  std::function<bool(std::string* error)> finish;
};

struct LineScheme {
  std::string name;  // "emu": targets "emu:ARGUMENT"
  // How Describe shows an empty argument, e.g. "(built-in image)".
  std::string empty_argument;
  // Checks the argument when a target is read (optional). False and *why when it is unusable.
  std::function<bool(const std::string& argument, std::string* why)> check;
  // Opens the line. On failure the stream is null and *error says why.
  std::function<OpenedLine(const std::string& argument, const platform::SerialSettings& settings, std::string* error)>
      open;
};

// Adds a scheme, or replaces the one of the same name.
void RegisterLineScheme(LineScheme scheme);
// The scheme of that name, if registered.
std::optional<LineScheme> FindLineScheme(const std::string& name);
// The names registered, in order.
std::vector<std::string> LineSchemeNames();

}  // namespace zuv::kit
