#pragma once
// What the three kit components share: they attach to a device object with their open
// operation, run their requests over its line while attached, and detach with their close
// operation.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/status.h"
#include "kit/components/portak_dev.h"
#include "kit/link_message.h"

namespace zuv::kit {

class Attachment {
 public:
  explicit Attachment(Component component) : component_(component) {}
  // Detaches from the device object if still attached.
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // Asks the register to attach the component over device's line. OK attached; otherwise the
  // register's refusal, kNotAttached (no device object), kPortClosed or the link's failure, and
  // the component stays detached. Attaching again first detaches from the previous device object.
  zuv::Status Attach(const std::shared_ptr<PortakDev>& device);
  // Tells the register (best effort) and forgets the device object. Nothing when detached.
  void Detach();
  bool attached() const { return device_ != nullptr; }

  // A request of the attached component: the answer's items (the result first) when the
  // register answered 0; kNotAttached when detached. With an act, the request goes as one of the
  // act's (PortakDev::Act::Ask); the act must be of the attached device object.
  zuv::StatusOr<Items> Ask(Op op, const Items& items, PortakDev::Act* act = nullptr);
  // A block read of the attached component (PortakDev::AskBlock); nothing when detached or
  // not offered.
  std::optional<zuv::StatusOr<Items>> AskBlock(Op op, const Items& items);
  PortakDev* device() const { return device_.get(); }

 private:
  Component component_;
  std::shared_ptr<PortakDev> device_;
};

}  // namespace zuv::kit
