#pragma once
// Helpers shared by the launcher tests.
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_state.h"
#include "launcher/print_config.h"

namespace zuv::launcher::testing {

// The printed state as NAME -> VALUE.
inline std::map<std::string, std::string> Fields(const std::string& printed) {
  std::map<std::string, std::string> out;
  std::istringstream in(printed);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

inline std::map<std::string, std::string> Fields(const LauncherState& state) {
  return Fields(FormatLauncherState(state));
}

using Expected = std::vector<std::pair<std::string, std::string>>;

// The expected fields that differ, as "NAME: got X, want Y" lines; empty when all match.
inline std::string Mismatches(const std::map<std::string, std::string>& got, const Expected& want) {
  std::string out;
  for (const auto& [name, value] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += name + ": missing\n";
    } else if (it->second != value) {
      out += name + ": got \"" + it->second + "\", want \"" + value + "\"\n";
    }
  }
  return out;
}

}  // namespace zuv::launcher::testing
