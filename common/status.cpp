/*
 * Gives each status code its printed name and builds, prints and extends failures. An OK status
 * holds no representation, so a failure's code, detail and message live in one shared immutable
 * record that ToString and WithContext read back through the accessors.
 */
#include "common/status.h"

namespace zuv {

std::string_view StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "ok";
    case StatusCode::kInvalidArgument: return "invalid argument";
    case StatusCode::kNotFound: return "not found";
    case StatusCode::kIoError: return "I/O error";
    case StatusCode::kCorrupt: return "corrupt";
    case StatusCode::kTimedOut: return "timed out";
    case StatusCode::kDisconnected: return "disconnected";
    case StatusCode::kBadAnswer: return "bad answer";
    case StatusCode::kPortClosed: return "port closed";
    case StatusCode::kNotAttached: return "not attached";
    case StatusCode::kNotSent: return "not sent";
    case StatusCode::kUnresolved: return "unresolved";
    case StatusCode::kRefused: return "refused";
    case StatusCode::kInterrupted: return "interrupted";
    case StatusCode::kUnavailable: return "unavailable";
    case StatusCode::kInternal: return "internal error";
  }
  // Reached only for a value outside the named enumerators, since each of them returns inside the
  // switch.
  return "unknown";
}

Status::Status(StatusCode code, std::string message, std::int32_t detail) {
  // An OK code drops the message and detail, which is why Status(kOk, "ignored") compares equal to
  // Status::Ok().
  if (code == StatusCode::kOk) return;
  rep_ = std::make_shared<const Rep>(Rep{code, detail, std::move(message)});
}

const std::string& Status::message() const {
  // A function-local static lets an OK status hand out a reference without owning a string of its
  // own.
  static const std::string kEmpty;
  return rep_ ? rep_->message : kEmpty;
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text(StatusCodeName(code()));
  // Only kRefused prints its detail, e.g. Refused(12, "SET REPARTO 3") prints "refused 12: SET
  // REPARTO 3".
  if (code() == StatusCode::kRefused) {
    text.push_back(' ');
    text.append(std::to_string(detail()));
  }
  if (!message().empty()) {
    text.append(": ");
    text.append(message());
  }
  return text;
}

Status Status::WithContext(std::string_view context) const {
  if (ok()) return *this;
  std::string text(context);
  text += ": ";
  text += message();
  return Status(code(), std::move(text), detail());
}

}  // namespace zuv
