#pragma once
// For tests: the zuvctl of this build, run as a user runs it.
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace zuv::tools {

using zuv::testing::ProgramRun;

// Runs the zuvctl beside the running test with args; standard output and error have the
// platform's line ends turned into "\n".
ProgramRun RunZuvctl(const std::vector<std::string>& args);

}  // namespace zuv::tools
