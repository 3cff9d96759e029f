#include "platform/message_loop.h"

#include "platform/thread_end.h"

namespace zuv::platform {
namespace {

thread_local MessageLoop* installed_loop = nullptr;
// Created on first use, deleted at the thread's end (platform/thread_end.h).
thread_local MessageLoop* system_loop = nullptr;

}  // namespace

MessageLoop& CurrentMessageLoop() {
  if (installed_loop) return *installed_loop;
  return ThreadOwned(system_loop, [] { return NewSystemMessageLoop(); });
}

ScopedCurrentMessageLoop::ScopedCurrentMessageLoop(MessageLoop& loop) : previous_(installed_loop) {
  installed_loop = &loop;
}

ScopedCurrentMessageLoop::~ScopedCurrentMessageLoop() { installed_loop = previous_; }

}  // namespace zuv::platform
