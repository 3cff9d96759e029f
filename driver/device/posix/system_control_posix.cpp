// POSIX has no component registry: the driver library carries the control's code itself.
#include "driver/device/application_control.h"

namespace zuv::driver::device {

std::unique_ptr<ApplicationControl> NewSystemControl(platform::MessageLoop& loop) { return NewLinkedControl(loop); }

}  // namespace zuv::driver::device
