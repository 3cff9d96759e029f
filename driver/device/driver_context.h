#pragma once
// DriverContext: everything a device procedure works with, handed to it by its caller. A
// procedure takes `DriverContext& ctx` as its first parameter and reaches the settings, the
// host window with its components, the files and the path style only through it; it never
// asks for the thread's copy of anything, and never opens a file except through ctx.files.
//
// Class_IO and Class_ComSetting build the context of their thread once, when they are
// created (ThreadContext below), and pass it down. A test builds its own: its settings, its
// form on its own loop and lines, MemoryFiles, either path style (see docs/device-connection.md).
#include <functional>
#include <memory>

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

// --- The client thread's context --------------------------------------------------------
// The one place that keeps the per-thread state: one SharedSettings and one frmCommControl per
// client thread, shared by all Class_ComSetting and Class_IO objects created on it. The
// thread's form is loaded on the thread's current message loop, with the system's lines
// (kit::OpenMappedLine) and control (NewSystemControl).

// The calling thread's settings (created zeroed on the thread's first call) and form, the
// machine's files and the platform's path style.
DriverContext ThreadContext();

// Replaces the calling thread's form: null unloads it, a form built by the caller (on its own
// loop and lines, as zuvctl and tests do) takes its place. The old form goes first, closing its
// line before the new one opens any. The next use of the thread's context loads a new form
// when none is set.
void SetCommControl(std::unique_ptr<frmCommControl> form);

// Unloads the calling thread's form, if it has one (as SetCommControl(nullptr), without making
// anything for a thread that never had one). The COM server calls it when the thread's last
// driver object goes: the line closes and the components and the control go then, on the
// client's call, while its apartment still exists, instead of at the thread's end, when Windows
// runs clean-up code under its loader lock, where neither joining the line's thread nor
// releasing another server's object is safe. The thread's settings stay.
void UnloadThreadForm();

}  // namespace zuv::driver::device
