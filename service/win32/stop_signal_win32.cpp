/*
 * Stop signal on Windows: a console control handler sets one event, and WaitForStopSignal blocks
 * on it.
 */
#include <windows.h>

#include "service/stop_signal.h"

namespace zuv::service {
namespace {

HANDLE g_stop = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  SetEvent(g_stop);
  return TRUE;
}

}  // namespace

void HoldStopSignals() {
  // The event resets manually, so once it is set it stays set and any later wait returns at once.
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopSignal() { WaitForSingleObject(g_stop, INFINITE); }

}  // namespace zuv::service
