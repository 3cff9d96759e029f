#include "driver/interface/library_version.h"
#include "driver/interface/version_numbers.h"

namespace zuv::driver {

// Without a resource section the values of version.rc are compiled in.
LibraryVersion ReadLibraryVersion() {
  return {"Zuv_WM_DLL versione \"Varnholt Quentra\"", ZUV_DRIVER_VERSION_MAJOR, ZUV_DRIVER_VERSION_MINOR,
          ZUV_DRIVER_VERSION_REVISION};
}

}  // namespace zuv::driver
