#pragma once
// frmLauncher and frmAbout drawn with GTK 3. The window only draws and forwards clicks to
// LauncherWindow; texts arrive in Windows-1252 and are shown in UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "launcher/launch.h"
#include "launcher/launcher_state.h"
#include "launcher/main_window.h"
#include "launcher/run_environment.h"
#include "platform/shell.h"

namespace zuv::launcher {

// Shows frmLauncher until it closes and returns the exit status. Nothing, without showing
// anything, when GTK cannot open a display. The thread's current message loop should be the
// GLib one (platform/posix/message_loop_glib.h), so that the driver's waits keep the window
// alive during a run.
// With automatic, the run starts as soon as the window shows, and the window closes at its end.
std::optional<LaunchResult> RunGtkMainWindow(LauncherState& state, RunEnvironment& env, platform::Shell& shell,
                                             const ProgramVersion& version, bool automatic = false);

// A caption with Windows' "&" mnemonic marks as GTK writes it: "&File" -> "_File", "&&" -> "&",
// and a literal "_" doubled.
std::string GtkMnemonic(std::string_view caption);

}  // namespace zuv::launcher
