// A build without a window toolkit: manual mode says that no window can be shown, and ends.
#include "launcher/main_window.h"

namespace zuv::launcher {

std::optional<LaunchResult> RunMainWindow(LauncherState&, RunEnvironment&) { return std::nullopt; }

std::optional<LaunchResult> RunAutomaticWindow(LauncherState&, RunEnvironment&) { return std::nullopt; }

std::string NoWindowReason() { return kNoDisplayReason; }

void InstallWindowMessageLoop() {}

}  // namespace zuv::launcher
