/*
 * Backslash-style Windows paths are this platform's native path style.
 */
#include "platform/path_style.h"

namespace zuv::platform {
const PathStyle& NativePathStyle() { return kWindowsPathStyle; }
}  // namespace zuv::platform
