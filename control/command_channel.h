#pragma once
// The command channel of a CorvixCtl: the binding to the register's device object, the
// request/response transaction that every command method runs, and the acceptance of
// responses (Notify). Command methods are a table of {dispatch id, command number, fields,
// outputs}: a method prepares its field texts and calls Transact, e.g.
//
//   std::int32_t CorvixCtl::App_Correzione(std::int16_t& Tipo) {
//     return channel().Transact({.dispid = dispid::kApp_Correzione, .command = 1027,
//                                .fields = {DecimalText(Tipo)}});
//   }
//
// Everything runs on the control's thread. Re-entrancy: Transact waits on the message loop,
// during which Notify, AsyncNotify, timers and other host calls may run; a second entry into
// the same method (same dispid) meanwhile is refused with kBusy.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/device_object.h"
#include "control/kesmo_service.h"

namespace zuv::control {

// Result codes produced by the channel itself; any other value comes from the register.
inline constexpr std::int32_t kResultDone = 0;
inline constexpr std::int32_t kResultNoResponse = -1;
inline constexpr std::int32_t kResultRefused = -2;
inline constexpr std::int32_t kResultBusy = -5;

// Call methods (CallMethod / lpCallMethod).
inline constexpr std::int32_t kCallSynchronous = 0;
inline constexpr std::int32_t kCallAsynchronous = 1;
inline constexpr std::int32_t kCallDummy = 2;

// A response field copied into an output parameter.
struct OutputField {
  std::int16_t field;   // response field number, from 1
  std::string* target;  // receives the field's text ("" when absent)
};

// One command method's transaction.
struct Command {
  std::int32_t dispid = 0;               // the method's dispatch id: keys its busy flag
  std::int16_t command = 0;              // command number
  std::vector<std::string> fields;       // request field texts, prepared (trimmed or not) by the method
  std::vector<OutputField> outputs = {};  // copied from the response whatever its result code
  // Argument rule checked after the lock and busy test and before anything else: a non-zero
  // value is returned as the result at once (the busy flag is not touched, nothing is sent).
  std::function<std::int32_t()> check = {};
  // The outputs are set to "" before sending, so that they are empty after any failure.
  bool clear_outputs_first = false;
  // Follows CallMethod like AppOutput: asynchronous locks the device and answers kBusy after
  // an accepted send, dummy counts one response to discard and answers kResultDone.
  bool follows_call_method = false;
  // When the result code is 0, the result is instead the leading number of field 2 (32-bit).
  bool value_from_field2 = false;
  // The fields are bytes, sent as their hexadecimal text (CnvBinToHEX); converted after the
  // busy flag is set.
  bool hex_fields = false;
};

class CommandChannel {
 public:
  // REQUIRES: loop outlives the channel and belongs to the calling thread.
  explicit CommandChannel(platform::MessageLoop& loop);
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  KesmoService& service() { return service_; }
  const KesmoService& service() const { return service_; }
  platform::MessageLoop& loop() const { return service_.loop(); }

  // Runs one command transaction: lock and busy test (kBusy), check, busy flag, frame, pending
  // command number, send (kResultRefused when not accepted), wait (kResultNoResponse), result
  // field 1 as a 16-bit code, outputs. The busy flag is cleared on every exit.
  // Throws ComError, its message starting with the method's member name ("AppOutput: ..."):
  // kObjectNotSet when no device object is bound (tested first: nothing else is looked at,
  // nothing sent), kInvalidArgument when a field is longer than 223 chars and kOverflow when a
  // byte field is longer than 32767 (nothing sent), kOverflow when the result field (or field
  // 2 for value_from_field2) does not fit; and whatever the device object throws.
  std::int32_t Transact(const Command& command);
  // The published name of the command method with this dispatch id.
  static std::string MemberName(std::int32_t dispid);

  // One synchronous request outside any method: no lock test, no busy flag. Sets the pending
  // command number, sends and waits. Throws as Transact.
  struct Reply {
    std::int32_t result = 0;  // kResultRefused, kResultNoResponse, or field 1 as a 16-bit code
    bool received = false;    // a response was read (result is the register's code)
    std::string frame;        // the response, when received
  };
  Reply Exchange(std::int16_t command, const std::vector<std::string>& fields);

  // Binding. Bind registers client for the application channel and drops the dummy count.
  // REQUIRES: client outlives the binding.
  void Bind(std::shared_ptr<DeviceObject> device, DeviceClient* client);
  // Unregisters and drops the device object. Throws ComError(kObjectNotSet) when none is bound.
  void Unbind();
  // Drops the device object without unregistering and ends a wait in progress (TermReq).
  void Terminate();
  bool bound() const { return device_ != nullptr; }

  // A response from the device object (see DeviceClient::Notify). A response whose result
  // field is malformed is taken, then reported to the device object by a ComError
  // (kInvalidArgument or kOverflow); LastBufferedResult then keeps its value.
  void Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code);

  // The last response frame accepted by Notify.
  const std::string& result_buffer() const { return result_buffer_; }
  // Command number of the request last sent; -1 once its response was accepted; 0 at start.
  std::int16_t pending_command() const { return pending_command_; }
  bool busy(std::int32_t dispid) const { return busy_.count(dispid) != 0; }

  // DeviceLocked as the lock test sees it. A lock taken by an asynchronous command expires once
  // more than lpTimeOut milliseconds have passed since CmdStartAt with no response: it is then
  // cleared here.
  bool DeviceLockedNow();

 private:
  class BusyGuard;
  // Transact after the lock test and the argument check.
  std::int32_t Run(const Command& command);
  std::string BuildFrame(std::int16_t command, const std::vector<std::string>& fields, bool hex) const;
  DeviceObject& RequireDevice() const;
  bool Send(const std::string& frame);

  KesmoService service_;
  std::shared_ptr<DeviceObject> device_;
  std::string result_buffer_;
  std::int16_t pending_command_ = 0;
  std::set<std::int32_t> busy_;
};

}  // namespace zuv::control
