#pragma once
// The device object as the control uses it: the register link of the device kit, handed to
// the control by its host. The control registers itself as the client of the application
// channel and sends request frames; the device object calls the client back, always on the
// control's own thread (through that thread's message loop), with responses (Notify) and
// unsolicited application frames (AsyncNotify).
//
// Frames are strings whose every char is one byte of the ANSI code page.
#include <cstdint>
#include <string>

namespace zuv::control {

inline constexpr std::int32_t kApplicationChannel = 19;

class DeviceClient {
 public:
  virtual ~DeviceClient() = default;
  // A response: frame is the response's fields, addr the command number it answers, err_code
  // 0 unless the link reports a fault for it.
  virtual void Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code) = 0;
  // An unsolicited application frame; its payload is field 1.
  virtual void AsyncNotify(const std::string& frame, std::int16_t err_code) = 0;
};

class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  // From now on the client receives the channel's responses and unsolicited frames.
  // REQUIRES: client outlives the registration (until UnregisterClient).
  virtual void RegisterClient(std::int32_t channel, DeviceClient* client, std::int16_t* result) = 0;
  virtual void UnregisterClient(std::int32_t channel, std::int16_t* result) = 0;
  // Queues frame ("$", command number, fields) for transmission. *accepted is -1 when the
  // frame was accepted; any other value means it was not sent. The response arrives later
  // through the registered client's Notify.
  virtual void SendFrame(std::string& frame, std::int16_t* accepted) = 0;
};

}  // namespace zuv::control
