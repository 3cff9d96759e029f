/*
 * Runs the control's command transactions against the bound device object and accepts the
 * responses that object passes back. Transact tests the lock, the busy flag and the method's
 * check; Run then builds the frame, records the pending command number, sends it and, for a
 * synchronous call, waits until Notify has stored a matching response in result_buffer_.
 * pending_command_ and the service's lock, dummy count and received flag are the state Run and
 * Notify share.
 */
#include "control/command_channel.h"

#include "common/com_error.h"
#include "control/corvix_members.h"
#include "control/frame.h"

namespace zuv::control {

// Holds a method's busy flag for the length of its transaction, however it ends.
class CommandChannel::BusyGuard {
 public:
  // Inserting the dispid makes busy() true for it, so Transact answers kResultBusy to a nested
  // call of the same method until the guard is destroyed.
  BusyGuard(std::set<std::int32_t>& busy, std::int32_t dispid) : busy_(busy), dispid_(dispid) {
    busy_.insert(dispid_);
  }
  ~BusyGuard() { busy_.erase(dispid_); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  std::set<std::int32_t>& busy_;
  std::int32_t dispid_;
};

CommandChannel::CommandChannel(platform::MessageLoop& loop) : service_(loop) {}

bool CommandChannel::DeviceLockedNow() {
  if (!service_.DeviceLocked()) return false;
  // Both ticks are taken as 32-bit unsigned so the difference survives a wrap, e.g. a start of
  // 0xFFFFFF00 and a now of 0x100 give 512.
  const std::int64_t held = static_cast<std::uint32_t>(loop().clock().TickCount() -
                                                       static_cast<std::uint32_t>(service_.CmdStartAt()));
  // Strictly greater: with a time-out of 8000 the lock still holds at 8000 ms and expires at 8001.
  if (held > static_cast<std::int64_t>(service_.lpTimeOut())) {
    // The response to the asynchronous command is overdue: it will not be waited for any longer.
    service_.SetDeviceLocked(false);
    return false;
  }
  return true;
}

std::string CommandChannel::BuildFrame(std::int16_t command, const std::vector<std::string>& fields, bool hex) const {
  std::string frame = RequestFrame(command);
  for (const std::string& field : fields) frame += EncodeField(hex ? KesmoService::CnvBinToHEX(field) : field);
  return frame;
}

DeviceObject& CommandChannel::RequireDevice() const {
  if (!device_) throw ComError(ErrorKind::kObjectNotSet, "no device object is bound (DevOpen was not called)");
  return *device_;
}

bool CommandChannel::Send(const std::string& frame) {
  // The device object may be dropped by a call it makes back into the control; keep it alive.
  std::shared_ptr<DeviceObject> device = device_;
  std::string out = frame;
  std::int16_t accepted = 0;
  device->SendFrame(out, &accepted);
  // Only -1 counts as accepted; any other value means no response will be waited for.
  return accepted == -1;
}

std::int32_t CommandChannel::Transact(const Command& command) {
  // The lock and busy tests come before the check, so a locked device answers kResultBusy even to
  // arguments the check would refuse.
  if (DeviceLockedNow() || busy(command.dispid)) return kResultBusy;
  if (command.check) {
    if (std::int32_t refused = command.check(); refused != 0) return refused;
  }
  try {
    return Run(command);
  } catch (const ComError& e) {
    // Only a ComError gets the member's name in front; any other exception passes through
    // unchanged.
    throw ComError(e.kind(), MemberName(command.dispid) + ": " + e.what());
  }
}

std::string CommandChannel::MemberName(std::int32_t dispid) {
  for (const DispatchMember& member : kCorvixCtlDispatch)
    if (member.id == dispid) return std::string(member.name);
  return "command method " + std::to_string(dispid);
}

std::int32_t CommandChannel::Run(const Command& command) {
  // Without a device object nothing else is looked at: the same failure whatever the input.
  RequireDevice();
  // Taken after RequireDevice, so a call with no device object never marks the method busy.
  BusyGuard guard(busy_, command.dispid);

  // A field that is too long throws here, after the flag is set but before anything is cleared or
  // sent; the guard still clears the flag.
  const std::string frame = BuildFrame(command.command, command.fields, command.hex_fields);
  if (command.clear_outputs_first) {
    for (const OutputField& output : command.outputs) output.target->clear();
  }

  std::int32_t method = command.follows_call_method ? service_.lpCallMethod() : kCallSynchronous;
  // Any value other than asynchronous or dummy runs synchronously, e.g. an lpCallMethod of 5.
  if (method != kCallAsynchronous && method != kCallDummy) method = kCallSynchronous;
  if (method == kCallDummy && service_.DummyFrames() == INT16_MAX) {
    throw ComError(ErrorKind::kOverflow, "more than 32767 responses are already waiting to be discarded");
  }

  // Set before sending so that Notify can match a response arriving during the send or the wait.
  pending_command_ = command.command;
  if (method == kCallAsynchronous) {
    service_.SetDeviceLocked(true);
    service_.SetCmdStartAt(static_cast<std::int32_t>(loop().clock().TickCount()));
  } else if (method == kCallDummy) {
    service_.SetDummyFrames(static_cast<std::int16_t>(service_.DummyFrames() + 1));
  }

  bool accepted = false;
  try {
    accepted = Send(frame);
  } catch (...) {
    accepted = false;
    if (method == kCallAsynchronous) service_.SetDeviceLocked(false);
    if (method == kCallDummy && service_.DummyFrames() > 0) {
      service_.SetDummyFrames(static_cast<std::int16_t>(service_.DummyFrames() - 1));
    }
    throw;
  }
  if (!accepted) {
    // Nothing went out, so no response will come: undo the lock or the count taken for it.
    if (method == kCallAsynchronous) service_.SetDeviceLocked(false);
    if (method == kCallDummy && service_.DummyFrames() > 0) {
      service_.SetDummyFrames(static_cast<std::int16_t>(service_.DummyFrames() - 1));
    }
    return kResultRefused;
  }
  // An asynchronous call returns without waiting; its response later clears the lock in Notify.
  if (method == kCallAsynchronous) return kResultBusy;
  if (method == kCallDummy) return kResultDone;

  if (service_.WaitResponse() != kWaitReceived) return kResultNoResponse;

  std::int16_t len = 0;
  // Field 1 is read as a 16-bit code; a value that does not fit throws kOverflow out through
  // Transact.
  const std::int32_t code = LeadingInt16(KesmoService::GetField(result_buffer_, 1, &len));
  const std::string field2 = command.value_from_field2 ? KesmoService::GetField(result_buffer_, 2, &len) : "";
  for (const OutputField& output : command.outputs) {
    *output.target = KesmoService::GetField(result_buffer_, output.field, &len);
  }
  // E.g. a response of 0 and 123456 returns 123456, while 6 and 123 returns 6.
  if (command.value_from_field2 && code == 0) return LeadingInt32(field2);
  return code;
}

CommandChannel::Reply CommandChannel::Exchange(std::int16_t command, const std::vector<std::string>& fields) {
  // Here the frame is built before the device test, so a field error is reported even with no
  // device object bound.
  const std::string frame = BuildFrame(command, fields, false);
  RequireDevice();
  pending_command_ = command;
  Reply reply;
  if (!Send(frame)) {
    reply.result = kResultRefused;
    return reply;
  }
  if (service_.WaitResponse() != kWaitReceived) {
    reply.result = kResultNoResponse;
    return reply;
  }
  std::int16_t len = 0;
  reply.result = LeadingInt16(KesmoService::GetField(result_buffer_, 1, &len));
  reply.received = true;
  reply.frame = result_buffer_;
  return reply;
}

void CommandChannel::Bind(std::shared_ptr<DeviceObject> device, DeviceClient* client) {
  if (!device) throw ComError(ErrorKind::kObjectNotSet, "DevOpen was given no device object");
  device_ = std::move(device);
  // A local copy keeps the object alive while RegisterClient runs, even if that call changes
  // device_.
  std::shared_ptr<DeviceObject> keep = device_;
  std::int16_t ignored = 0;
  keep->RegisterClient(kApplicationChannel, client, &ignored);
  service_.SetDummyFrames(0);
}

void CommandChannel::Unbind() {
  std::shared_ptr<DeviceObject> keep = device_;
  if (!keep) throw ComError(ErrorKind::kObjectNotSet, "DevClose: no device object is bound");
  std::int16_t ignored = 0;
  keep->UnregisterClient(kApplicationChannel, &ignored);
  device_.reset();
}

void CommandChannel::Terminate() {
  if (!device_) return;
  service_.SetTermReq(true);
  device_.reset();
}

void CommandChannel::Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code) {
  // A response with a non-zero error code is dropped without touching RxReceived, the buffer or
  // the pending number.
  if (err_code != 0) return;
  if (addr != pending_command_) {
    service_.SetRxReceived(false);
    return;
  }
  pending_command_ = -1;
  // A dummy call's response is discarded here: the buffer keeps its old contents and the lock and
  // RxReceived are left as they are.
  if (service_.DummyFrames() > 0) {
    service_.SetDummyFrames(static_cast<std::int16_t>(service_.DummyFrames() - 1));
    return;
  }
  result_buffer_ = frame;
  service_.SetDeviceLocked(false);
  service_.SetRxReceived(true);
  // Throws for a result field that cannot be read; the response is taken all the same, and the
  // waiting method meets the same field when it reads the response.
  service_.SaveResult(result_buffer_);
}

}  // namespace zuv::control
