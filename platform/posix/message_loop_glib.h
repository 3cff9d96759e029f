#pragma once
// The thread's message loop on the GLib main context, for a program that shows a GTK window:
// the waits of the run and of the driver dispatch the window's events, so the window repaints
// and takes clicks while a driver call waits for the register.
#include <memory>

#include "platform/message_loop.h"

namespace zuv::platform {

// A loop over the calling thread's default GLib main context. Posted callbacks, watches and
// timers keep the MessageLoop contract and run only inside ProcessPending(); GLib's own sources
// (the window's events, redraws) are dispatched by ProcessPending() and also while
// WaitForEvent() blocks. Use it only on the calling thread (except Post).
std::unique_ptr<MessageLoop> NewGlibMessageLoop();

}  // namespace zuv::platform
