/*
 * Reports that threads may be waited for at thread exit.
 */
#include "platform/thread_exit.h"

namespace zuv::platform {

bool MayWaitForThreadsAtThreadExit() { return true; }

}  // namespace zuv::platform
