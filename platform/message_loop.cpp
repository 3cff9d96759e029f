#include "platform/message_loop.h"

namespace zuv::platform {
namespace {

thread_local MessageLoop* installed_loop = nullptr;
thread_local std::unique_ptr<MessageLoop> system_loop;

}  // namespace

MessageLoop& CurrentMessageLoop() {
  if (installed_loop) return *installed_loop;
  if (!system_loop) system_loop = NewSystemMessageLoop();
  return *system_loop;
}

ScopedCurrentMessageLoop::ScopedCurrentMessageLoop(MessageLoop& loop) : previous_(installed_loop) {
  installed_loop = &loop;
}

ScopedCurrentMessageLoop::~ScopedCurrentMessageLoop() { installed_loop = previous_; }

}  // namespace zuv::platform
