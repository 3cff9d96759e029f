#include "driver/device/comm_control.h"

#include <utility>

namespace zuv::driver::device {
namespace {

// Whether this thread ever made its form slot: a plain flag, so that asking costs a thread
// nothing to clean up at its end.
thread_local bool thread_has_form_slot = false;

std::unique_ptr<frmCommControl>& ThreadForm() {
  thread_local std::unique_ptr<frmCommControl> form;
  thread_has_form_slot = true;
  return form;
}

}  // namespace

frmCommControl::frmCommControl(SharedSettings& s, platform::MessageLoop& loop, kit::LineOpener opener,
                               ApplicationControlFactory make_control)
    : PortakDev1(std::make_shared<kit::PortakDev>(loop, std::move(opener))),
      s_(s),
      loop_(loop),
      make_control_(std::move(make_control)) {
  TallexCtl1.SetEventSink(this);
  s_.PortIsOpen = false;
}

frmCommControl::~frmCommControl() {
  PortakDev1->SetPortOpen(false);
  std::int16_t result = 0;
  PortakDev1->UnregisterClient(control::kApplicationChannel, &result);  // the control may still be bound
  TallexCtl1.SetEventSink(nullptr);
  corvix_.reset();  // before the device object it may still hold
}

ApplicationControl& frmCommControl::CorvixCtl1() {
  if (!corvix_) corvix_ = make_control_(loop_);
  return *corvix_;
}

void frmCommControl::TallexCtl1_DataFromEJ(const std::string& line) {
  s_.JournalIdleTicks = 0;
  if (s_.JournalFile) s_.JournalFile->WriteLine(line);
}

void frmCommControl::TallexCtl1_EndDataFromEJ() { s_.JournalReceiving = false; }

frmCommControl& CommControl(SharedSettings& s) {
  // The loop first: thread-local objects end in the reverse order of their creation, and the
  // form's components must go before the loop they post to.
  platform::MessageLoop& loop = platform::CurrentMessageLoop();
  std::unique_ptr<frmCommControl>& form = ThreadForm();
  if (!form) form = std::make_unique<frmCommControl>(s, loop);
  return *form;
}

void UnloadThreadForm() {
  if (thread_has_form_slot) ThreadForm().reset();
}

void SetCommControl(std::unique_ptr<frmCommControl> form) {
  std::unique_ptr<frmCommControl>& current = ThreadForm();
  current.reset();  // one form at a time: the old one closes its line before the new one opens any
  current = std::move(form);
}

}  // namespace zuv::driver::device
