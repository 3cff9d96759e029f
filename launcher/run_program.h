#pragma once
// Runs another program and waits for it: how the end-to-end tests start ZuvNolva the way a
// host application does.
#include <string>
#include <utility>
#include <vector>

namespace zuv::launcher {

struct ProgramRun {
  int exitCode = -1;  // -1 when the program could not be started (see error)
  std::string out;    // what it wrote to standard output
  std::string err;    // what it wrote to standard error
  std::string error;  // why it could not be started
};

// Starts program with args, whose command-line tail is args joined by single blanks (no
// quoting is added: a double quote in an argument reaches the program as written), with the
// variables of env set in its environment, and waits for it to end. Its output goes through
// the files captureBase + ".out" and captureBase + ".err", which are left behind.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& captureBase);

// True when ZuvNolva can reach the driver library: always where it is linked in; on Windows when
// Zuv_WM_DLL is registered (its class Class_IO has a registered program identifier).
bool DriverLibraryReachable();

}  // namespace zuv::launcher
