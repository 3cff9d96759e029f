/*
 * Ties one component to a shared device object. Attach sends kAttach with the component's number
 * and keeps the pointer only when the register accepts. Ask and AskBlock forward to the device
 * object while attached. Detach, which the destructor also runs, drops the pointer before sending
 * kDetach and ignores that request's failure.
 */
#include "kit/components/attachment.h"

#include "kit/components/kit_codes.h"

namespace zuv::kit {

Attachment::~Attachment() { Detach(); }

zuv::Status Attachment::Attach(const std::shared_ptr<PortakDev>& device) {
  Detach();
  if (!device) return StatusOfCode(kCodeNotAttached, "attach");
  zuv::StatusOr<Items> reply = device->Ask(Op::kAttach, {Int(static_cast<std::int64_t>(component_))});
  if (reply.ok()) device_ = device;
  return reply.status();
}

void Attachment::Detach() {
  if (!device_) return;
  // The pointer is cleared before the request is sent, so the component counts as detached
  // whatever kDetach returns.
  std::shared_ptr<PortakDev> device = std::move(device_);
  device_ = nullptr;
  zuv::IgnoreError(device->Ask(Op::kDetach, {Int(static_cast<std::int64_t>(component_))}).status(),
                   "the register forgets a component whose line ends");
}

zuv::StatusOr<Items> Attachment::Ask(Op op, const Items& items, PortakDev::Act* act) {
  if (!device_) return StatusOfCode(kCodeNotAttached, "request");
  if (act) {
    // A request through an act of a different device object is refused here and never sent.
    if (&act->device() != device_.get())
      return zuv::Status::Internal("an act of another device object than the component's");
    return act->Ask(op, items);
  }
  return device_->Ask(op, items);
}

std::optional<zuv::StatusOr<Items>> Attachment::AskBlock(Op op, const Items& items) {
  if (!device_) return std::nullopt;
  return device_->AskBlock(op, items);
}

}  // namespace zuv::kit
