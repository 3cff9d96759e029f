#pragma once
// DriverContext: everything a device procedure works with, handed to it by its caller. A
// procedure takes `DriverContext& ctx` as its first parameter and reaches the settings, the
// host window with its components, the files and the path style only through it; it never
// asks for the thread's copy of anything, and never opens a file except through ctx.files.
//
// Class_IO and Class_ComSetting take the context of their thread when they are created
// (ThreadContext, thread_context.h) and pass it down. A test builds its own: its settings, its
// form on its own loop and lines, MemoryFiles, either path style (see docs/device-connection.md).
#include <functional>

#include "driver/device/shared_settings.h"
#include "platform/files.h"
#include "platform/path_style.h"

namespace zuv::driver::device {

class frmCommControl;

struct DriverContext {
  SharedSettings& settings;
  // The host window and its components, loaded by the first call, not when the context is made:
  // loading clears PortIsOpen, which a procedure that finds the port already marked open must
  // not see happen. Throws what the loading throws.
  std::function<frmCommControl&()> form;
  // Every file a procedure reads or writes.
  platform::Files& files;
  // The separator of the paths the procedures build (the identification file's, say).
  const platform::PathStyle& path_style;
};

}  // namespace zuv::driver::device
