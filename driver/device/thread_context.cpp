#include "driver/device/thread_context.h"

#include <utility>

#include "platform/message_loop.h"

namespace zuv::driver::device {
namespace {

SharedSettings& ThreadSettings() {
  thread_local SharedSettings settings;
  return settings;
}

// Whether this thread ever made its form slot: a plain flag, so that asking costs a thread
// nothing to clean up at its end.
thread_local bool thread_has_form_slot = false;

// The slot is made after the thread's loop: thread-local objects end in the reverse order of
// their creation, and the form's components must go before the loop they post to.
std::unique_ptr<frmCommControl>& ThreadFormSlot() {
  platform::CurrentMessageLoop();
  thread_local std::unique_ptr<frmCommControl> form;
  thread_has_form_slot = true;
  return form;
}

// The form is built before the slot is first made: on MinGW a thread that made its settings
// first and then the slot before building the form into it crashed at its end.
frmCommControl& ThreadForm() {
  if (!thread_has_form_slot || !ThreadFormSlot()) {
    platform::MessageLoop& loop = platform::CurrentMessageLoop();
    SetCommControl(std::make_unique<frmCommControl>(ThreadSettings(), loop));
  }
  return *ThreadFormSlot();
}

}  // namespace

DriverContext ThreadContext() {
  return DriverContext{ThreadSettings(), &ThreadForm, platform::DiskFiles(), platform::NativePathStyle()};
}

void SetCommControl(std::unique_ptr<frmCommControl> form) {
  std::unique_ptr<frmCommControl>& current = ThreadFormSlot();
  current.reset();  // one form at a time: the old one closes its line before the new one opens any
  current = std::move(form);
}

void UnloadThreadForm() {
  if (thread_has_form_slot) ThreadFormSlot().reset();
}

}  // namespace zuv::driver::device
