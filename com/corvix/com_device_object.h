#pragma once
// The device object handed to DevOpen, as the control core sees it: calls go to the object's
// IPortakChannel, and the client registered with it is the control's own COM face, through
// which the device object calls Notify and AsyncNotify.
#include <windows.h>

#include "control/device_object.h"
#include "portak_channel_idl.h"

namespace zuv::com {

class ComDeviceObject final : public control::DeviceObject {
 public:
  // Takes over one reference to device. client: the control's IDispatch, which the device
  // object holds from RegisterClient to UnregisterClient; not owned here.
  ComDeviceObject(IPortakChannel* device, IDispatch* client) : device_(device), client_(client) {}
  ComDeviceObject(const ComDeviceObject&) = delete;
  ComDeviceObject& operator=(const ComDeviceObject&) = delete;
  ~ComDeviceObject() override { device_->Release(); }

  // A failed call of the device object's interface throws HresultError with its HRESULT.
  void RegisterClient(std::int32_t channel, control::DeviceClient* client, std::int16_t* result) override;
  void UnregisterClient(std::int32_t channel, std::int16_t* result) override;
  void SendFrame(std::string& frame, std::int16_t* accepted) override;

 private:
  IPortakChannel* device_;
  IDispatch* client_;
};

}  // namespace zuv::com
