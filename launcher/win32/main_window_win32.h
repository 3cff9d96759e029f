#pragma once
// frmLauncher as a Win32 window (main_window_win32.cpp). Control ids, menu ids and the window
// class name are in launcher/win32/resource.h.
#include <optional>

#include "launcher/launch.h"
#include "launcher/launcher_state.h"
#include "launcher/run_environment.h"
#include "platform/shell.h"
#include "platform/user_messages.h"

namespace zuv::launcher {

// Shows frmLauncher for a process in manual mode, after start-up, and runs its message loop
// on the calling thread (the thread that created the driver's objects) until the window has
// closed after EndProgram. Returns the process's exit status; nullopt, with nothing shown and
// nothing written, when no window can be created (no desktop). env.view is not used: the
// window is the run's view. env.stopRequested is consulted by the runs the window starts.
std::optional<LaunchResult> RunWin32MainWindow(LauncherState& state, RunEnvironment& env,
                                               platform::UserMessages& messages, platform::Shell& shell);

}  // namespace zuv::launcher
