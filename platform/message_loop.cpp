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
  if (!system_loop) {
    std::unique_ptr<MessageLoop> loop = NewSystemMessageLoop();
    MessageLoop* created = loop.get();
    AtThreadEnd([created] { delete created; });
    system_loop = loop.release();
  }
  return *system_loop;
}

ScopedCurrentMessageLoop::ScopedCurrentMessageLoop(MessageLoop& loop) : previous_(installed_loop) {
  installed_loop = &loop;
}

ScopedCurrentMessageLoop::~ScopedCurrentMessageLoop() { installed_loop = previous_; }

}  // namespace zuv::platform
