#pragma once
// The launcher's command line: switches of the form -X[value] anywhere in the text after the
// program name, as a host application passes them.
#include <string_view>

#include "launcher/launcher_state.h"
#include "platform/path_style.h"

namespace zuv::launcher {

// Reads the switches "-C[", "-E[", "-P[", "-I[", "-O[" from tail into state:
//   -C[file]     configFilePath, every double quote removed (only when the switch is present)
//   -E[words]    cmdFunctions
//   -P[port]     cmdPort; "COM" is removed, the rest must be numeric, else no effect
//   -I[file]     cmdInFile;  a value without folder separator is placed in state.dataDir
//   -O[file]     cmdOutFile; likewise
// Only the first occurrence of each switch counts; one without closing "]" is ignored. The
// switches are found in the upper-cased text and every value is upper case, except that with
// a style that keeps the case of paths the values of -C[, -I[ and -O[ keep their letter case.
// REQUIRES: state.dataDir is set.
void ParseCommandLine(std::string_view tail, LauncherState& state, const platform::PathStyle& style);

// Turns the comma-separated words of state.cmdFunctions into the force flags: a piece that
// contains "AZZFISC", "UPLOAD" or "DOWNLOAD" anywhere sets forceFiscalClosure, forceUpload or
// forceDownload, and forcedMode with it. forcedMode is false when no piece names one.
void ApplyFunctionWords(LauncherState& state);

}  // namespace zuv::launcher
