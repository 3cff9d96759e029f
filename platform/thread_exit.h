#pragma once
// What code that runs as a thread ends (destructors of thread_local objects) may do.
namespace zuv::platform {

// True when such code may wait for another thread to end (join it). False on Windows: it runs
// under the loader lock, which every ending thread must take, so waiting there for a thread
// to end never returns, and the process then cannot exit either.
bool MayWaitForThreadsAtThreadExit();

}  // namespace zuv::platform
