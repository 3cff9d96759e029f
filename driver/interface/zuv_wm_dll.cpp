// Zuv_WM_DLL, the driver library: Class_ComSetting, Class_IO and the procedures behind them,
// all linked in whole from zuv_driver_interface. On Windows the COM layer adds the server
// entry points to this target; the classes themselves need no code of their own here.

#include "emulator/emulated_lines.h"

namespace {

// "emu:" ports run the register emulator inside the library (the demo's and the tests'
// default), registered when the library is loaded.
[[maybe_unused]] const bool kEmulatedLinesRegistered = (zuv::emulator::RegisterEmulatedLines(), true);

}  // namespace
