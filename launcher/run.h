#pragma once
// ExecuteConnection: one transfer run. Hands the configuration to the driver's settings,
// opens the register, checks its status and serial number, performs the selected functions
// in their fixed order (downloads, uploads, department clearing, fiscal report read, fiscal
// closure, electronic journal), reports each to the trace log and the end-marker list, and
// closes the register. With testOnlyConnection it stops after the serial number.
//
// Any failure raised by a step after the settings transfer (a driver call that cannot be made,
// a file that cannot be deleted, a stop request) ends the run through its interruption path:
// register closed, "STATUS: CONNECTION INTERRUPTED" and "ERR 03: CONNESSIONE INTERROTTA".
// A driver that was never created, or a settings transfer that fails, gives
// "ERR 02: CONNESSIONE NON AVVENUTA".
#include <functional>
#include <string>

#include "launcher/launcher_state.h"
#include "launcher/run_environment.h"

namespace zuv::launcher {

// True when the register was opened, answered with a serial number and was closed again.
// A function whose driver call returns false does not make it false: its end-marker entry
// reads NOTOK.
bool ExecuteConnection(bool testOnlyConnection, LauncherState& state, RunEnvironment& env);

// Receives each function's end-marker entry as soon as the function has ended, before the next
// one starts (a program that keeps the results of a run as it goes).
using FunctionEnded = std::function<void(const std::string& entry)>;

// The same run, telling functionEnded (when set) of each entry added to state.endMarkerEntries.
bool ExecuteConnection(bool testOnlyConnection, LauncherState& state, RunEnvironment& env,
                       const FunctionEnded& functionEnded);

}  // namespace zuv::launcher
