#pragma once
// CmdContainer: the queue of unsolicited application frames waiting to be handed to the host,
// oldest first. An item is a marker ("a" text, "b" bytes) followed by the data. At most 99
// items are held; a frame arriving while 99 wait is refused (and so lost).
#include <array>
#include <cstdint>
#include <string>

namespace zuv::control {

class CmdContainer {
 public:
  static constexpr std::int16_t kCapacity = 99;

  // Queues in_data. Returns false, storing nothing, when 99 items are already queued.
  bool Push(const std::string& in_data);
  // The oldest item, removed from the queue; "" when the queue is empty.
  std::string Pop();
  // Number of queued items.
  std::int16_t Check() const { return count_; }
  // Empties the queue.
  void Reset();

 private:
  std::array<std::string, 101> items_;
  std::int16_t count_ = 0;
};

}  // namespace zuv::control
