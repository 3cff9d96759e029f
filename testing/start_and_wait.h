#pragma once
// Inside RunProgram: one file per OS starts the program with its standard output and error
// going to the files out_path and err_path, and waits for it to end.
#include <string>
#include <vector>

namespace zuv::testing {

struct ProgramRun;  // testing/run_program.h
struct RunOptions;

// Sets run->exit_code, or run->failure when the program could not be started or did not end
// normally. Returns false when it was not started (nothing was captured).
bool StartAndWait(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                  const std::string& out_path, const std::string& err_path, ProgramRun* run);

}  // namespace zuv::testing
