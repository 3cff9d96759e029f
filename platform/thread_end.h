#pragma once
// Clean-up at a thread's end, for per-thread objects with a destructor.
//
// Keep such objects on the heap, reached through a thread_local pointer (trivially
// destructible), and delete them with a hook given to AtThreadEnd, not with a thread_local
// object's destructor: with MinGW-w64's GCC (emulated TLS) a thread's thread_local storage is
// freed before the destructors of its thread_local objects run, so those destructors work on
// freed memory (crashes, corrupted heap, joins of garbage threads at a thread's end).
#include <functional>
#include <memory>

namespace zuv::platform {

// Runs hook on the calling thread when it ends, before the hooks it registered earlier (last
// registered, first run); for the thread that calls exit(), at exit. A hook that throws has its
// exception dropped. A hook may register further hooks: they run too.
// A hook must not read or write thread_local variables (on Windows their storage may be gone
// by then): capture what it needs.
void AtThreadEnd(std::function<void()> hook);

// Whether a hook may wait for another thread to end (join it). False on Windows: there a
// thread the process did not start with std::thread (a COM client's thread) runs its hooks
// from the loader's thread-detach notification, under the loader lock, which every ending
// thread takes too, so the join never returns and the process cannot exit either.
bool MayWaitForThreadsAtThreadEnd();

// The calling thread's object behind slot (a thread_local pointer): made by make() on first use
// and deleted by a hook when the thread ends.
template <class T, class Make>
T& ThreadOwned(T*& slot, Make make) {
  if (!slot) {
    std::unique_ptr<T> made = make();
    T* kept = made.get();
    AtThreadEnd([kept] { delete kept; });
    slot = made.release();
  }
  return *slot;
}

}  // namespace zuv::platform
