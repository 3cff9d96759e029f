#pragma once
// Runs another program of this build and collects what it printed; used by the tests that
// drive the real command-line tools.
#include <string>
#include <vector>

namespace zuv::tools {

struct ProgramRun {
  int exit_code = -1;  // -1 when the program could not be started or did not end normally
  std::string out;     // everything written to standard output, bytes unchanged
  std::string err;     // everything written to standard error
  std::string failure; // why it could not be started; empty otherwise
};

// Starts program with exactly these arguments (each passed as one argument, empty ones
// included), waits for it to end and returns its exit code and output.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// Runs the zuvctl of this build (beside the running test) with args; standard output and error
// have the platform's line ends turned into "\n".
ProgramRun RunZuvctl(const std::vector<std::string>& args);

}  // namespace zuv::tools
