#include "driver/device/thread_context.h"

#include <utility>

#include "platform/message_loop.h"
#include "platform/thread_end.h"

namespace zuv::driver::device {
namespace {

// The thread's objects are on the heap, deleted at the thread's end by the hooks of
// platform/thread_end.h (last made, first deleted): thread_local objects with a destructor are
// not safe there on every platform.
thread_local SharedSettings* thread_settings = nullptr;
thread_local std::unique_ptr<frmCommControl>* thread_form_slot = nullptr;

SharedSettings& ThreadSettings() {
  return platform::ThreadOwned(thread_settings, [] { return std::make_unique<SharedSettings>(); });
}

// A thread that ends with its form closes the form's line there. Where the thread's end must
// not wait for another thread, the line is closed without waiting for its thread, which then
// ends the line on its own (an emu+save: write-back included).
void UnloadAtThreadEnd(std::unique_ptr<frmCommControl>* slot) {
  std::unique_ptr<frmCommControl> form = std::move(*slot);
  delete slot;
  if (form && !platform::MayWaitForThreadsAtThreadEnd()) form->PortakDev1->AbandonLine();
  form.reset();
}

// The slot is made after the thread's loop, so that the form, deleted first, goes before the
// loop its components post to.
std::unique_ptr<frmCommControl>& ThreadFormSlot() {
  if (!thread_form_slot) {
    platform::CurrentMessageLoop();
    auto slot = std::make_unique<std::unique_ptr<frmCommControl>>();
    std::unique_ptr<frmCommControl>* made = slot.get();
    platform::AtThreadEnd([made] { UnloadAtThreadEnd(made); });
    thread_form_slot = slot.release();
  }
  return *thread_form_slot;
}

frmCommControl& ThreadForm() {
  std::unique_ptr<frmCommControl>& slot = ThreadFormSlot();
  if (!slot) {
    auto form = std::make_unique<frmCommControl>(ThreadSettings(), platform::CurrentMessageLoop());
    // A line that drops is opened again at once, within a second: a plain request goes on;
    // what a heal cannot save, the caller repeats (IsPortOpen tells it the line was lost).
    form->PortakDev1->SetHealing(kit::Healing::Quick());
    SetCommControl(std::move(form));
  }
  return *slot;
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
  if (thread_form_slot) thread_form_slot->reset();
}

}  // namespace zuv::driver::device
