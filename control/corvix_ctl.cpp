/*
 * Runs CorvixCtl over a CommandChannel bound to a device object, reaching the KesmoService through
 * the channel for the time-out and call-method settings. Commands go out through channel_.Exchange
 * or Transact. Unsolicited frames enter at AsyncNotify, are tagged 'a' for text or 'b' for decoded
 * bytes, and are pushed onto a CmdContainer created on first use. The 80 ms scan timer then pops
 * one item per tick and raises AppData. Property setters write through to the service and report
 * the change to the site.
 */
#include "control/corvix_ctl.h"

#include "control/dispids.h"
#include "control/frame.h"

namespace zuv::control {

CorvixCtl::CorvixCtl() : CorvixCtl(platform::CurrentMessageLoop()) {}

// The timer's lambda captures this, which is why the destructor kills the timer before anything
// else is torn down.
CorvixCtl::CorvixCtl(platform::MessageLoop& loop)
    : channel_(loop), scan_timer_(loop, kScanInterval, [this] { ScanTimerTick(); }) {
  // Every control starts at 8000 ms, the same floor that SetTimeOut enforces.
  channel_.service().SetlpTimeOut(kDefaultTimeOut);
}

CorvixCtl::~CorvixCtl() {
  // Killing the timer first keeps ScanTimerTick from running while Terminate drops the channel's
  // device.
  scan_timer_.Kill();
  Terminate();
}

std::int32_t CorvixCtl::DevOpen(std::shared_ptr<DeviceObject> Device) {
  channel_.Bind(std::move(Device), this);
  // QueryDeviceInfo: the register model, then (unless the register refused the first
  // request with a code of its own) the application version.
  std::int16_t len = 0;
  CommandChannel::Reply model = channel_.Exchange(1002, {"1"});
  if (model.received) {
    ecr_model_ = KesmoService::GetField(model.frame, 3, &len);
    // A nonzero result on the model request ends DevOpen before the version is asked for. A reply
    // that was not received falls through, so the version request still goes out.
    if (model.result != 0) return model.result;
  }
  CommandChannel::Reply version = channel_.Exchange(1002, {"2"});
  // If this reply is not received, AppVersion keeps its old value, but its result is still
  // returned.
  if (version.received) app_version_ = KesmoService::GetField(version.frame, 2, &len);
  return version.result;
}

void CorvixCtl::DevClose() { channel_.Unbind(); }

void CorvixCtl::Notify(const std::string& Frame, std::int16_t Addr, std::int16_t ErrCode) {
  channel_.Notify(Frame, Addr, ErrCode);
}

void CorvixCtl::AsyncNotify(const std::string& Frame, std::int16_t ErrCode) {
  // Only 0 (text) and 1 (hex) are queued. A code such as 2 or -1 returns before the queue is even
  // created.
  if (ErrCode != 0 && ErrCode != 1) return;
  std::int16_t len = 0;
  std::string payload = KesmoService::GetField(Frame, 1, &len);
  std::string item(1, ErrCode == 1 ? 'b' : 'a');
  // A hex payload is converted before it is queued, so the field "41FF" with ErrCode 1 becomes the
  // item 'b','A','\xff'. ScanTimerTick later splits off that one-character prefix.
  item.append(ErrCode == 1 ? KesmoService::CnvHEXToBin(payload) : payload);
  Queue().Push(item);  // a full queue drops the frame
}

std::int32_t CorvixCtl::AppOutput(bool binMode, const std::string& outData) {
  // binMode selects both the command (1011 or 1010) and hex_fields, so the same outData goes out
  // in hexadecimal only in binary mode.
  return channel_.Transact({.dispid = dispid::kAppOutput,
                            .command = static_cast<std::int16_t>(binMode ? 1011 : 1010),
                            .fields = {outData},
                            .follows_call_method = true,
                            .value_from_field2 = true,
                            .hex_fields = binMode});
}

void CorvixCtl::SetCallMethod(std::int32_t value) {
  // An out-of-range value returns before Changed, so the site hears only of values that were
  // actually stored.
  if (value < kCallSynchronous || value > kCallDummy) return;
  service().SetlpCallMethod(value);
  service().SetDummyFrames(0);
  Changed("CallMethod");
}

void CorvixCtl::SetTimeOut(std::int32_t value) {
  if (value < kDefaultTimeOut) return;
  service().SetlpTimeOut(value);
  Changed("TimeOut");
}

void CorvixCtl::SetAppVersion(const std::string& value) {
  app_version_ = value;
  Changed("AppVersion");
}

SizeTwips CorvixCtl::Resize(SizeTwips) {
  size_ = {kControlSizeTwips, kControlSizeTwips};
  return size_;
}

void CorvixCtl::ReadProperties(PropertyBag& bag) {
  app_version_ = bag.ReadText("AppVersion", "");
  ecr_model_ = bag.ReadText("ECRModel", "");
  binary_mode_ = bag.ReadBoolean("BinaryMode", false);
  // A saved time-out is taken as it is, without the lower limit of the TimeOut property.
  service().SetlpTimeOut(bag.ReadLong("TimeOut", kDefaultTimeOut));
}

void CorvixCtl::WriteProperties(PropertyBag& bag) const {
  bag.WriteText("AppVersion", app_version_, "");
  bag.WriteText("ECRModel", ecr_model_, "");
  bag.WriteBoolean("BinaryMode", binary_mode_, false);
  // The third argument is the default; the tests show that a value equal to its default is not
  // written to the bag.
  bag.WriteLong("TimeOut", channel_.service().lpTimeOut(), kDefaultTimeOut);
}

void CorvixCtl::Terminate() { channel_.Terminate(); }

CmdContainer& CorvixCtl::Queue() {
  // The queue is created on first use, which is why queue() stays null until the first AsyncNotify
  // or tick.
  if (!queue_) queue_ = std::make_unique<CmdContainer>();
  return *queue_;
}

void CorvixCtl::ScanTimerTick() {
  // A handler that waits lets further ticks in, nested: they deliver nothing, so events never
  // nest and arrive in queue order.
  if (scan_busy_) return;
  struct Flag {
    bool& flag;
    explicit Flag(bool& f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
  } busy(scan_busy_);
  CmdContainer& queue = Queue();
  // Check() is the count of queued items; an empty queue ends the tick with nothing delivered.
  if (queue.Check() <= 0) return;
  std::string item = queue.Pop();
  // An empty item is delivered as text with empty data. Otherwise the first character picks the
  // mode and the rest is the payload, so the item "a" gives {false, ""}.
  bool bin_mode = !item.empty() && item.front() == 'b';
  std::string in_data = item.empty() ? std::string() : item.substr(1);
  // The item is popped before the sink is checked, so with no sink the queue still drains and the
  // item is lost.
  if (events_) events_->AppData(bin_mode, in_data);
}

void CorvixCtl::Changed(const std::string& name) {
  if (site_) site_->PropertyChanged(name);
}

}  // namespace zuv::control
