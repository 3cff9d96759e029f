#include "control/cmd_container.h"

#include <utility>

namespace zuv::control {

bool CmdContainer::Push(const std::string& in_data) {
  if (count_ >= kCapacity) return false;
  items_[static_cast<std::size_t>(count_)] = in_data;
  ++count_;
  return true;
}

std::string CmdContainer::Pop() {
  if (count_ == 0) return {};
  std::string item = std::move(items_[0]);
  --count_;
  // Every following item moves one place down; the slot freed at the end is left empty.
  for (std::size_t i = 0; i <= static_cast<std::size_t>(count_); ++i) items_[i] = std::move(items_[i + 1]);
  items_[static_cast<std::size_t>(count_) + 1].clear();
  return item;
}

void CmdContainer::Reset() {
  for (std::size_t i = 0; i <= static_cast<std::size_t>(count_); ++i) items_[i].clear();
  count_ = 0;
}

}  // namespace zuv::control
