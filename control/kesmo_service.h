#pragma once
// KesmoService: the state of one command channel (flags, counters, time-out, call method), the
// response wait, field extraction and hexadecimal conversion. Each CorvixCtl owns one; a host
// may also create its own. Every property is a plain value: writing stores it untested.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_loop.h"

namespace zuv::control {

// Results of WaitResponse.
inline constexpr std::int16_t kWaitReceived = 0;
inline constexpr std::int16_t kWaitTimedOut = -1;
inline constexpr std::int16_t kWaitTerminated = -2;

class KesmoService {
 public:
  // Waits run on the calling thread's current message loop.
  KesmoService();
  // REQUIRES: loop outlives the service and belongs to the calling thread.
  explicit KesmoService(platform::MessageLoop& loop);

  bool RxReceived() const { return rx_received_; }
  void SetRxReceived(bool value) { rx_received_ = value; }
  bool TermReq() const { return term_req_; }
  void SetTermReq(bool value) { term_req_ = value; }
  bool DeviceLocked() const { return device_locked_; }
  void SetDeviceLocked(bool value) { device_locked_ = value; }
  std::int16_t DummyFrames() const { return dummy_frames_; }
  void SetDummyFrames(std::int16_t value) { dummy_frames_ = value; }
  std::int32_t CmdStartAt() const { return cmd_start_at_; }
  void SetCmdStartAt(std::int32_t value) { cmd_start_at_ = value; }
  std::int32_t LastBufferedResult() const { return last_buffered_result_; }
  void SetLastBufferedResult(std::int32_t value) { last_buffered_result_ = value; }
  std::int32_t lpTimeOut() const { return lp_time_out_; }
  void SetlpTimeOut(std::int32_t value) { lp_time_out_ = value; }
  std::int32_t lpCallMethod() const { return lp_call_method_; }
  void SetlpCallMethod(std::int32_t value) { lp_call_method_ = value; }

  // Clears RxReceived and lets the loop run until a response is accepted (RxReceived set by
  // Notify), lpTimeOut milliseconds have passed since the start (a negative time-out counts as
  // 0), or TermReq is set. Pending events are processed on every turn, at least once; between
  // turns the thread blocks in the loop until an event arrives or the time-out is due.
  // Returns kWaitTimedOut when the time-out passed (even if a response came in the same turn),
  // else kWaitReceived when a response was accepted, else kWaitTerminated. RxReceived is false
  // again on return.
  std::int16_t WaitResponse();

  // Field number field (from 1) of frame. *field_len receives the field's length, 0 for an
  // empty field or a field number of 0 or less, -1 for a missing or cut-off field (whose text
  // is then ""). Throws ComError(kInvalidArgument) when a length character up to that field
  // has a code below 31 (a negative length).
  static std::string GetField(std::string_view frame, std::int16_t field, std::int16_t* field_len);

  // Stores the leading number of frame's field 1 in LastBufferedResult, -3 when it is negative.
  // Throws ComError(kOverflow) when it does not fit 32 bits; LastBufferedResult is then kept.
  void SaveResult(std::string_view in_frame);

  // Each byte as two upper-case hexadecimal digits.
  // Throws ComError(kOverflow) for inputs longer than 32767 chars.
  static std::string CnvBinToHEX(std::string_view in_buffer);
  // Pairs of hexadecimal digits to bytes; a pair is read up to its first non-hex character
  // (no digit gives 0); an odd last char is read alone.
  // Throws ComError(kOverflow) for inputs longer than 32767 chars.
  static std::string CnvHEXToBin(std::string_view in_buffer);

  platform::MessageLoop& loop() const { return *loop_; }

 private:
  platform::MessageLoop* loop_;
  bool rx_received_ = false;
  bool term_req_ = false;
  bool device_locked_ = false;
  std::int16_t dummy_frames_ = 0;
  std::int32_t cmd_start_at_ = 0;
  std::int32_t last_buffered_result_ = 0;
  std::int32_t lp_time_out_ = 0;
  std::int32_t lp_call_method_ = 0;
};

}  // namespace zuv::control
