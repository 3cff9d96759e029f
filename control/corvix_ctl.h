#pragma once
// CorvixCtl: the application control. It binds to the register's device object, runs the
// command methods over its command channel, queues unsolicited frames and hands them to the
// host as AppData events from its 80 ms ScanTimer, and keeps its descriptive and saved
// properties. Everything runs on the thread that created it, on that thread's message loop.
//
// Command families are base classes (ReportCommands, SalesCommands, PresetCommands) that reach
// the channel through channel(); a new family is one more base in the list below.
#include <cstdint>
#include <memory>
#include <string>

#include "control/cmd_container.h"
#include "control/command_channel.h"
#include "control/device_object.h"
#include "control/kesmo_service.h"
#include "control/preset_commands.h"
#include "control/property_bag.h"
#include "control/report_commands.h"
#include "control/sales_commands.h"
#include "platform/message_loop.h"

namespace zuv::control {

// Receives the control's events. Handlers run on the control's thread, from the timer.
class CorvixEvents {
 public:
  virtual ~CorvixEvents() = default;
  // An unsolicited frame: binMode true for bytes (one char each), false for text. What the
  // handler writes into the arguments is not read back.
  virtual void AppData(bool& binMode, std::string& inData) = 0;
};

// The container that hosts the control.
class ControlSite {
 public:
  virtual ~ControlSite() = default;
  // The saved property name changed and should be saved again.
  virtual void PropertyChanged(const std::string& name) = 0;
};

struct SizeTwips {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

inline constexpr std::int32_t kDefaultTimeOut = 8000;
inline constexpr std::uint32_t kScanInterval = 80;
inline constexpr std::int32_t kControlSizeTwips = 285;

class CorvixCtl final : public DeviceClient,
                        public ReportCommands,
                        public SalesCommands,
                        public PresetCommands {
 public:
  // Initialisation on the calling thread's current message loop.
  CorvixCtl();
  // REQUIRES: loop outlives the control and belongs to the calling thread.
  explicit CorvixCtl(platform::MessageLoop& loop);
  // Termination (see Terminate).
  ~CorvixCtl() override;
  CorvixCtl(const CorvixCtl&) = delete;
  CorvixCtl& operator=(const CorvixCtl&) = delete;

  // --- Command channel ---
  // Binds Device, registers the control as the client of the application channel, drops the
  // dummy count and identifies the register (two requests 1002): ECRModel from sub-code "1",
  // AppVersion from sub-code "2". Returns the identification's result code.
  // Throws ComError(kObjectNotSet) for no device (the previous binding stays), and as
  // CommandChannel::Transact.
  std::int32_t DevOpen(std::shared_ptr<DeviceObject> Device);
  // Unregisters and drops the device object. Throws ComError(kObjectNotSet) when none is bound.
  void DevClose();
  // Called by the device object only. Both report a malformed frame to it by throwing
  // ComError(kInvalidArgument / kOverflow); Notify has taken the response by then, AsyncNotify
  // has queued nothing. A device object catches and drops such errors.
  void Notify(const std::string& Frame, std::int16_t Addr, std::int16_t ErrCode) override;
  // Queues field 1 of an unsolicited frame: ErrCode 0 text, 1 hexadecimal bytes; others ignored.
  void AsyncNotify(const std::string& Frame, std::int16_t ErrCode) override;
  // Command 1010 with outData as text (binMode false) or 1011 with outData's bytes in
  // hexadecimal (binMode true). Follows the call method; synchronously the result is the
  // code, or field 2's leading number when the code is 0.
  std::int32_t AppOutput(bool binMode, const std::string& outData);
  std::int32_t CallMethod() const { return channel_.service().lpCallMethod(); }
  // 0, 1 or 2 is stored (dropping the dummy count); any other value is ignored.
  void SetCallMethod(std::int32_t value);
  std::int32_t TimeOut() const { return channel_.service().lpTimeOut(); }
  // 8000 or more is stored; less is ignored.
  void SetTimeOut(std::int32_t value);

  // --- Descriptive properties ---
  const std::string& AppVersion() const { return app_version_; }
  void SetAppVersion(const std::string& value);
  const std::string& ECRModel() const { return ecr_model_; }
  bool BinaryMode() const { return binary_mode_; }

  // --- Lifecycle ---
  // Whatever size is asked for, the control stays 285 by 285 twips; returns that size.
  SizeTwips Resize(SizeTwips requested);
  SizeTwips size() const { return size_; }
  void ReadProperties(PropertyBag& bag);
  void WriteProperties(PropertyBag& bag) const;
  // With a device object bound: ends a wait in progress (its command returns -1) and drops
  // the device object without unregistering. Called by the destructor; idempotent.
  void Terminate();

  // The host's event sink and site; either may be null. REQUIRES: they outlive the control or
  // are reset first.
  void SetEventSink(CorvixEvents* sink) { events_ = sink; }
  void SetSite(ControlSite* site) { site_ = site; }

  CommandChannel& channel() override { return channel_; }
  KesmoService& service() { return channel_.service(); }
  // The frame queue, once created (by the first AsyncNotify or timer tick).
  const CmdContainer* queue() const { return queue_.get(); }
  // True while a timer tick is being handled further up the stack.
  bool scan_busy() const { return scan_busy_; }

 private:
  void ScanTimerTick();
  CmdContainer& Queue();
  void Changed(const std::string& name);

  CommandChannel channel_;
  std::unique_ptr<CmdContainer> queue_;
  bool scan_busy_ = false;
  std::string app_version_;
  std::string ecr_model_;
  bool binary_mode_ = false;
  SizeTwips size_{kControlSizeTwips, kControlSizeTwips};
  CorvixEvents* events_ = nullptr;
  ControlSite* site_ = nullptr;
  platform::ScopedTimer scan_timer_;  // last: killed first
};

}  // namespace zuv::control
