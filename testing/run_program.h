#pragma once
// For tests: runs another program of this build, waits for it to end and collects what it
// printed. One helper for every suite that drives a real program (ZuvNolva, zuvctl, ...).
#include <string>
#include <utility>
#include <vector>

namespace zuv::testing {

struct ProgramRun {
  int exit_code = -1;   // -1 when the program could not be started or did not end normally
  std::string out;      // everything written to standard output, bytes unchanged
  std::string err;      // everything written to standard error, bytes unchanged
  std::string failure;  // why it could not be started or did not end normally; empty otherwise
};

struct RunOptions {
  // Variables set in the program's environment, on top of this process's own.
  std::vector<std::pair<std::string, std::string>> env;
  // Windows passes a program one command-line text. By default each argument is quoted so
  // that the C runtime's parsing gives it back unchanged (empty ones included). With
  // raw_command_line the arguments are joined by single blanks as written, for a program that
  // reads its command-line text itself (ZuvNolva): a double quote reaches it as written. On
  // POSIX each argument is passed as it is either way.
  bool raw_command_line = false;
};

// Starts program with args, standard input empty, and waits for it to end. What it prints is
// captured in files of a TempFolder of its own, removed afterwards.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

}  // namespace zuv::testing
