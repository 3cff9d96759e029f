#pragma once
// Documents opened with the program the system associates with their type (the shell's "Open"
// verb on Windows, xdg-open elsewhere).
#include <string>

namespace zuv::platform {

enum class WindowShow { kNormal, kMaximized };

class Shell {
 public:
  virtual ~Shell() = default;
  // Asks the system to open path with its associated program and returns at once. False when
  // the request could not be handed to the system (no associated program, no opener
  // installed). The path is passed as one argument, never through a command interpreter.
  virtual bool OpenDocument(const std::string& path, WindowShow show) = 0;
};

Shell& SystemShell();

}  // namespace zuv::platform
