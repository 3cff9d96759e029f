#pragma once
// The client thread's context: the one place that keeps the driver's per-thread state. One
// SharedSettings and one frmCommControl per client thread, shared by all Class_ComSetting and
// Class_IO objects created on it. The thread's form is loaded when a procedure first reaches
// for it, on the thread's current message loop, with the system's lines (kit::OpenMappedLine)
// and control (NewSystemControl).
#include <memory>

#include "driver/device/comm_control.h"
#include "driver/device/driver_context.h"

namespace zuv::driver::device {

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
