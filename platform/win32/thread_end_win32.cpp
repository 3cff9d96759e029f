// The hooks of a thread hang on a winpthreads key, whose value lives outside the emulated TLS
// that GCC's thread_local variables use (freed, at a thread's end, before any thread_local
// destructor runs). winpthreads calls the key's destructor when a std::thread ends, after its
// function returned, and from its thread-detach notification for other threads (under the
// loader lock). The thread that calls exit() runs its hooks from an atexit handler.
#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "platform/thread_end.h"

namespace zuv::platform {
namespace {

using Hooks = std::vector<std::function<void()>>;

void RunHooks(void* value) {
  Hooks* hooks = static_cast<Hooks*>(value);
  if (!hooks) return;
  while (!hooks->empty()) {
    std::function<void()> hook = std::move(hooks->back());
    hooks->pop_back();
    try {
      hook();
    } catch (...) {
    }
  }
  delete hooks;
}

void RunExitingThreadHooks();

pthread_key_t HooksKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    if (pthread_key_create(&k, &RunHooks) != 0) std::terminate();  // out of keys at start-up
    std::atexit(&RunExitingThreadHooks);
    return k;
  }();
  return key;
}

// A hook registered while these run starts a new list, run in turn.
void RunExitingThreadHooks() {
  while (void* value = pthread_getspecific(HooksKey())) {
    pthread_setspecific(HooksKey(), nullptr);
    RunHooks(value);
  }
}

}  // namespace

void AtThreadEnd(std::function<void()> hook) {
  pthread_key_t key = HooksKey();
  Hooks* hooks = static_cast<Hooks*>(pthread_getspecific(key));
  if (!hooks) {
    hooks = new Hooks;
    pthread_setspecific(key, hooks);
  }
  hooks->push_back(std::move(hook));
}

bool MayWaitForThreadsAtThreadEnd() { return false; }

}  // namespace zuv::platform
