#include "platform/thread_exit.h"

namespace zuv::platform {

// thread_local destructors run from the runtime's TLS callback on DLL_THREAD_DETACH, with the
// loader lock held; a thread that ends takes that lock for its own detach notifications.
bool MayWaitForThreadsAtThreadExit() { return false; }

}  // namespace zuv::platform
