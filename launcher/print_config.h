#pragma once
// The launcher state as text, for `ZuvNolva --print-config`: what a run would start from.
#include <string>

#include "launcher/launcher_state.h"

namespace zuv::launcher {

// One line NAME=VALUE per field, each ended by "\n", in a fixed order: folders and
// configuration file, command-line values, serial parameters and register identity, files,
// options, download selections, upload list (words joined by ","), functions, journal range.
// Booleans are 1 or 0; texts are written as they are. Then, only when there are any, a line
// configError=<why the configuration file was not read> and one configWarning=<text> per
// warning about its values.
std::string FormatLauncherState(const LauncherState& state);

}  // namespace zuv::launcher
