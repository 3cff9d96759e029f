/*
 * Makes a TempFolder of its own for the capture and runs the program through StartAndWait. It
 * reads back "out" and "err" only when the program started. A folder that cannot be made is
 * reported in failure.
 */
#include "testing/run_program.h"

#include <optional>
#include <stdexcept>

#include "testing/start_and_wait.h"
#include "testing/temp_folder.h"

namespace zuv::testing {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  ProgramRun run;
  std::optional<TempFolder> capture;
  try {
    capture.emplace();
  } catch (const std::exception& e) {
    run.failure = e.what();
    return run;
  }
  if (StartAndWait(program, args, options, capture->Path("out"), capture->Path("err"), &run)) {
    run.out = capture->Read("out");
    run.err = capture->Read("err");
  }
  return run;
}

}  // namespace zuv::testing
