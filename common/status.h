#pragma once
// Status: how the portable core reports a failure. OK is a null pointer (cheap to return and to
// test); a failure carries a code from a small closed set and a message built where the fault
// happened, naming the file, port or value at fault. StatusOr<T> carries a value or the Status
// that explains its absence.
//
// The kit's link results travel as a Status too: a call that never reached the register is one
// of kTimedOut, kDisconnected, kBadAnswer, kPortClosed, kNotAttached, kNotSent, kUnresolved;
// a register that answered with a non-zero result is kRefused with that result as detail().
// kit::WireCode() (kit/components/kit_codes.h) gives the number a host sees for each of them
// (0 for OK, the register's own code, or the kit's negative code), so the published integers
// are made in one place.
//
// Exceptions stay where a boundary needs them: the failure of a public member that COM turns
// into an HRESULT + IErrorInfo (ComError), and the launcher's interruption.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zuv {

enum class StatusCode : std::uint8_t {
  kOk = 0,
  kInvalidArgument,  // a value the caller gave is out of range or malformed
  kNotFound,         // a file, folder, port or record that does not exist
  kIoError,          // a file or device operation the system refused
  kCorrupt,          // stored data that cannot be read back as written
  kTimedOut,         // the register did not answer in time
  kDisconnected,     // the line dropped or was never there
  kBadAnswer,        // the register answered something that is not an answer to the request
  kPortClosed,       // the device object's line is not open
  kNotAttached,      // a component is not attached to a device object
  kNotSent,          // the request was refused before it was sent (exactly-once rules)
  kUnresolved,       // the outcome of an earlier request cannot be learnt now
  kRefused,          // the register answered with a non-zero result (detail() holds it)
  kInterrupted,      // the user or the system asked the work to stop
  kUnavailable,      // the operation has no implementation on this system or edition
  kInternal,         // an invariant of our own code broke
};

// "ok", "invalid argument", ... for messages and traces.
std::string_view StatusCodeName(StatusCode code);

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  Status(StatusCode code, std::string message, std::int32_t detail = 0);

  static Status Ok() { return Status(); }
  static Status InvalidArgument(std::string message) { return {StatusCode::kInvalidArgument, std::move(message)}; }
  static Status NotFound(std::string message) { return {StatusCode::kNotFound, std::move(message)}; }
  static Status IoError(std::string message) { return {StatusCode::kIoError, std::move(message)}; }
  static Status Corrupt(std::string message) { return {StatusCode::kCorrupt, std::move(message)}; }
  static Status Unavailable(std::string message) { return {StatusCode::kUnavailable, std::move(message)}; }
  static Status Internal(std::string message) { return {StatusCode::kInternal, std::move(message)}; }
  // The register answered `result` (non-zero) to the request named in message.
  static Status Refused(std::int32_t result, std::string message) {
    return {StatusCode::kRefused, std::move(message), result};
  }

  bool ok() const { return rep_ == nullptr; }
  StatusCode code() const { return rep_ ? rep_->code : StatusCode::kOk; }
  // Empty when OK.
  const std::string& message() const;
  // kRefused: the register's result. Otherwise what the code's maker put there (0 by default).
  std::int32_t detail() const { return rep_ ? rep_->detail : 0; }

  // "<code name>: <message>", or "ok".
  std::string ToString() const;

  // The same failure with "<context>: " before its message (OK stays OK).
  Status WithContext(std::string_view context) const;

  friend bool operator==(const Status& a, const Status& b) {
    return a.code() == b.code() && a.detail() == b.detail() && a.message() == b.message();
  }

 private:
  struct Rep {
    StatusCode code;
    std::int32_t detail;
    std::string message;
  };
  std::shared_ptr<const Rep> rep_;  // null when OK; failures are immutable and shared on copy
};

// A value, or the Status that says why there is none. REQUIRES: a StatusOr built from a Status
// is built from a failure.
template <class T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: implicit, like absl::StatusOr
  StatusOr(Status status) : status_(std::move(status)) {  // NOLINT
    if (status_.ok()) status_ = Status::Internal("StatusOr built from an OK status without a value");
  }

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  // REQUIRES: ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // The value, or `fallback` when there is none.
  T value_or(T fallback) const& { return value_.value_or(std::move(fallback)); }

 private:
  Status status_;
  std::optional<T> value_;
};

// Marks, at the call, a failure the procedure goes on after by design. The reason says why it is
// safe to go on; `trace`, when given, receives "<reason>: <status>" so that a user reading the
// trace sees what was passed over.
template <class Trace>
void IgnoreError(const Status& status, std::string_view reason, Trace&& trace) {
  if (status.ok()) return;
  std::string line(reason);
  line += ": ";
  line += status.ToString();
  trace(line);
}
inline void IgnoreError(const Status& /*status*/, std::string_view /*reason*/) {}

}  // namespace zuv

// Returns the Status of `expr` from the enclosing function when it is a failure.
#define ZUV_RETURN_IF_ERROR(expr)                 \
  do {                                            \
    ::zuv::Status zuv_status_ = (expr);           \
    if (!zuv_status_.ok()) return zuv_status_;    \
  } while (false)
