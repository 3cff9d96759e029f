#include "com/zuv_wm_dll/com_class_io.h"

#include "com/toolkit/args.h"

namespace zuv::com {

ComClass_IO::ComClass_IO() : io_forwarders::Members(IID__Class_IO, kProgId), core_(*this) {}

bool ComClass_IO::Core::SetDeviceRegKey() {
  VARIANT_BOOL result = VARIANT_FALSE;
  return SUCCEEDED(face_.SetDeviceRegKey(&result)) && FromVariantBool(result);
}

// The driver's own procedure, not the override above: called through a member pointer it
// would come back here.
HRESULT ComClass_IO::SetDeviceRegKey(VARIANT_BOOL* result) {
  return Call([&] {
    auto& out = Retval(result);
    out = ToVariantBool(core_.driver::Class_IO::SetDeviceRegKey());
  });
}

}  // namespace zuv::com
