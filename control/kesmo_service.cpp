/*
 * Implements KesmoService. WaitResponse pumps the service's message loop until rx_received_ is set
 * during a turn, the time-out passes, or term_req_ is set; it rereads lp_time_out_ on every turn.
 * GetField walks length-prefixed fields, and SaveResult feeds field 1 to LeadingInt32. The two hex
 * conversions share one input length check.
 */
#include "control/kesmo_service.h"

#include <cmath>
#include <cstdint>

#include "common/com_error.h"
#include "control/frame.h"

namespace zuv::control {
namespace {

// Inputs of the hexadecimal conversions are counted in 16-bit positions.
constexpr std::size_t kMaxConvertible = 32767;

void CheckConvertible(std::string_view in_buffer, const char* what) {
  if (in_buffer.size() > kMaxConvertible) {
    throw ComError(ErrorKind::kOverflow, std::string(what) + ": an input of " + std::to_string(in_buffer.size()) +
                                             " characters is longer than 32767");
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

KesmoService::KesmoService() : KesmoService(platform::CurrentMessageLoop()) {}

KesmoService::KesmoService(platform::MessageLoop& loop) : loop_(&loop) {}

std::int16_t KesmoService::WaitResponse() {
  const platform::Clock& clock = loop_->clock();
  // Clearing first means a response left over from an earlier command cannot end this wait.
  rx_received_ = false;
  const std::uint32_t start = clock.TickCount();
  bool timed_out = false;
  for (;;) {
    // Events run before the first check, so every wait makes at least one turn.
    loop_->ProcessPending();
    // Elapsed time as an unsigned difference survives the wrap of the tick counter. The
    // time-out is read on every turn: a handler may change it meanwhile.
    const std::int64_t elapsed = static_cast<std::uint32_t>(clock.TickCount() - start);
    const std::int64_t limit = lp_time_out_;
    // Strictly greater: with 8000, elapsed 8000 keeps waiting and 8001 times out. A negative
    // time-out is already exceeded at elapsed 0.
    timed_out = elapsed > limit;
    if (rx_received_ || timed_out || term_req_) break;
    // Sleep until something arrives or the time-out is passed (one millisecond beyond it).
    loop_->WaitForEvent(static_cast<std::uint32_t>(limit - elapsed + 1));
  }
  // The time-out is tested first, so a response in the final turn still reports kWaitTimedOut.
  std::int16_t result = timed_out ? kWaitTimedOut : rx_received_ ? kWaitReceived : kWaitTerminated;
  rx_received_ = false;
  return result;
}

std::string KesmoService::GetField(std::string_view frame, std::int16_t field, std::int16_t* field_len) {
  *field_len = 0;
  if (field <= 0) return {};
  std::size_t position = 0;  // of the current field's length character, from 0
  int length = 0;
  for (int n = 1; n <= field; ++n) {
    // Skip the previous field: its text plus its own length character.
    if (n > 1) position += static_cast<std::size_t>(length) + 1;
    if (position >= frame.size()) {
      *field_len = -1;
      return {};
    }
    // Read as unsigned so bytes above 127 give lengths up to 223.
    const int code = static_cast<unsigned char>(frame[position]);
    if (code < 31) {
      throw ComError(ErrorKind::kInvalidArgument, "frame field " + std::to_string(n) + " has the length character " +
                                                      std::to_string(code) + " (a negative length)");
    }
    if (code == 31) {
      // Length -1: reads as missing, and so does every field after it.
      *field_len = -1;
      return {};
    }
    // A space (32) is an empty field.
    length = code - 32;
  }
  // These are the chars after the length character; position < size keeps the subtraction from
  // wrapping. "%ab" announces 5 ('%' is 37) but holds 2, so it gives -1.
  if (frame.size() - position - 1 < static_cast<std::size_t>(length)) {
    *field_len = -1;
    return {};
  }
  *field_len = static_cast<std::int16_t>(length);
  return std::string(frame.substr(position + 1, static_cast<std::size_t>(length)));
}

void KesmoService::SaveResult(std::string_view in_frame) {
  std::int16_t len = 0;
  // A missing field reads as "" and so as 0. If LeadingInt32 throws, the assignment below never
  // runs.
  std::int32_t value = LeadingInt32(GetField(in_frame, 1, &len));
  last_buffered_result_ = value < 0 ? -3 : value;
}

std::string KesmoService::CnvBinToHEX(std::string_view in_buffer) {
  CheckConvertible(in_buffer, "CnvBinToHEX");
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in_buffer.size() * 2);
  for (char c : in_buffer) {
    const auto byte = static_cast<unsigned char>(c);
    // High nibble first; byte is unsigned, so both indexes stay 0 to 15.
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

std::string KesmoService::CnvHEXToBin(std::string_view in_buffer) {
  CheckConvertible(in_buffer, "CnvHEXToBin");
  std::string out;
  out.reserve((in_buffer.size() + 1) / 2);
  for (std::size_t i = 0; i < in_buffer.size(); i += 2) {
    int value = 0;
    for (std::size_t j = i; j < i + 2 && j < in_buffer.size(); ++j) {
      int digit = HexDigit(in_buffer[j]);
      // A non-hex char ends the pair with what was read so far: "4G" gives 4, and "G4" gives 0
      // because the break comes first.
      if (digit < 0) break;
      value = value * 16 + digit;
    }
    out.push_back(static_cast<char>(value));
  }
  return out;
}

}  // namespace zuv::control
