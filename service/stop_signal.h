#pragma once
// The stop request of the system (SIGTERM, SIGINT; on Windows Ctrl+C and the console closing),
// for zuvd. One file per system implements it.
namespace zuv::service {

// Call first in main, before any thread starts: from then on the stop signals do not end the
// process but wake WaitForStopSignal.
void HoldStopSignals();

// Blocks the calling thread until a stop signal arrives.
void WaitForStopSignal();

}  // namespace zuv::service
