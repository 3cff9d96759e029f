#include "com/corvix/com_device_object.h"

#include "com/toolkit/errors.h"
#include "com/toolkit/text.h"

namespace zuv::com {

void ComDeviceObject::RegisterClient(std::int32_t channel, control::DeviceClient* /*client*/, std::int16_t* result) {
  // The core registers itself; the device object gets the COM face, which forwards to it.
  IDispatch* client = client_;
  short code = 0;
  ThrowIfFailed(device_->RegisterClient(channel, &client, &code), "RegisterClient of the device object failed");
  if (result != nullptr) *result = code;
}

void ComDeviceObject::UnregisterClient(std::int32_t channel, std::int16_t* result) {
  short code = 0;
  ThrowIfFailed(device_->UnregisterClient(channel, &code), "UnregisterClient of the device object failed");
  if (result != nullptr) *result = code;
}

void ComDeviceObject::SendFrame(std::string& frame, std::int16_t* accepted) {
  Bstr text(frame);
  BSTR passed = text.release();
  VARIANT_BOOL taken = VARIANT_FALSE;
  HRESULT hr = device_->SendFrame(&passed, &taken);
  Bstr back;
  *back.out() = passed;  // owns whatever the device object left there
  ThrowIfFailed(hr, "SendFrame of the device object failed");
  frame = FromBstr(back.get());
  if (accepted != nullptr) *accepted = taken;
}

}  // namespace zuv::com
