#include <exception>
#include <utility>
#include <vector>

#include "platform/thread_end.h"

namespace zuv::platform {
namespace {

// glibc runs thread_local destructors while the thread's storage still exists, also for the
// thread that calls exit().
struct ThreadEndHooks {
  std::vector<std::function<void()>> hooks;
  ~ThreadEndHooks() {
    while (!hooks.empty()) {
      std::function<void()> hook = std::move(hooks.back());
      hooks.pop_back();
      try {
        hook();
      } catch (...) {
      }
    }
  }
};

thread_local ThreadEndHooks thread_end_hooks;

}  // namespace

void AtThreadEnd(std::function<void()> hook) { thread_end_hooks.hooks.push_back(std::move(hook)); }

bool MayWaitForThreadsAtThreadEnd() { return true; }

}  // namespace zuv::platform
