#include "kit/components/attachment.h"

namespace zuv::kit {

Attachment::~Attachment() { Detach(); }

std::int32_t Attachment::Attach(const std::shared_ptr<PortakDev>& device) {
  Detach();
  if (!device) return kCodeNotAttached;
  Reply reply = device->Ask(Op::kAttach, {Int(static_cast<std::int64_t>(component_))});
  if (reply.code == 0) device_ = device;
  return reply.code;
}

void Attachment::Detach() {
  if (!device_) return;
  std::shared_ptr<PortakDev> device = std::move(device_);
  device_ = nullptr;
  device->Ask(Op::kDetach, {Int(static_cast<std::int64_t>(component_))});
}

Reply Attachment::Ask(Op op, const Items& items) {
  if (!device_) {
    Reply detached;
    detached.code = kCodeNotAttached;
    return detached;
  }
  return device_->Ask(op, items);
}

}  // namespace zuv::kit
