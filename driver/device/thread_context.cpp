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

frmCommControl& ThreadForm() {
  std::unique_ptr<frmCommControl>& form = ThreadFormSlot();
  if (!form) form = std::make_unique<frmCommControl>(ThreadSettings(), platform::CurrentMessageLoop());
  return *form;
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
