/*
 * Each thread gets its own SharedSettings, made on its first call.
 */
#include "driver/interface/shared_settings.h"

namespace zuv::driver {

SharedSettings& ThreadSharedSettings() {
  thread_local SharedSettings settings;
  return settings;
}

}  // namespace zuv::driver
