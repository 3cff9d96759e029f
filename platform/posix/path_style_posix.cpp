/*
 * Selects the POSIX path style as this platform's native one.
 */
#include "platform/path_style.h"

namespace zuv::platform {
const PathStyle& NativePathStyle() { return kPosixPathStyle; }
}  // namespace zuv::platform
