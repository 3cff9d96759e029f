/*
 * On POSIX systems the driver library is always reported reachable.
 */
#include "launcher/testing/driver_reachable.h"

namespace zuv::launcher::testing {

bool DriverLibraryReachable() { return true; }

}  // namespace zuv::launcher::testing
