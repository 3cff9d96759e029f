/*
 * Converts between Status values and the integers hosts see, in both directions, through one table
 * that pairs a status kind with a negative code and a message text. WireCode searches the table by
 * status kind, StatusOfCode searches it by code, and ItemsOf applies StatusOfCode to a reply's
 * code.
 */
#include "kit/components/kit_codes.h"

#include <utility>

namespace zuv::kit {
namespace {

struct KitCode {
  zuv::StatusCode status;
  std::int32_t code;
  const char* text;
};

// Codes whose status carries detail() keep it as their integer (kNotSent: kCodeTooLong).
constexpr KitCode kKitCodes[] = {
    {zuv::StatusCode::kTimedOut, kCodeTimedOut, "the register did not answer"},
    {zuv::StatusCode::kDisconnected, kCodeDisconnected, "the line is gone"},
    {zuv::StatusCode::kBadAnswer, kCodeBadAnswer, "the register's answer could not be read"},
    {zuv::StatusCode::kNotSent, kCodeNotSent,
     "not sent: the request of an act could not be recorded, or an earlier one is unresolved"},
    {zuv::StatusCode::kNotSent, kCodeTooLong, "not sent: the request is longer than the link carries"},
    {zuv::StatusCode::kUnresolved, kCodeNotSent, "not sent: the outcome of an earlier request is unknown"},
    {zuv::StatusCode::kPortClosed, kCodePortClosed, "the port is not open"},
    {zuv::StatusCode::kNotAttached, kCodeNotAttached,
     "the component is not attached (open it on the device object first)"},
};

}  // namespace

std::int32_t WireCode(const zuv::Status& status) {
  if (status.ok()) return 0;
  if (status.code() == zuv::StatusCode::kRefused) return status.detail();
  // A negative detail is already a wire code. For example, kNotSent built with detail kCodeTooLong
  // returns kCodeTooLong rather than the first kNotSent row's kCodeNotSent.
  if (status.detail() < 0) return status.detail();
  // The first match wins: kNotSent without a negative detail gives kCodeNotSent, and kUnresolved
  // also gives kCodeNotSent.
  for (const KitCode& k : kKitCodes)
    if (k.status == status.code()) return k.code;
  // A failure of ours (a value out of range, a broken invariant): the answer was not usable.
  return kCodeBadAnswer;
}

zuv::Status StatusOfCode(std::int32_t code, std::string_view what) {
  if (code == 0) return zuv::Status::Ok();
  std::string message(what);
  if (!message.empty()) message += ": ";
  // For example, code 7 with `what` "x" becomes kRefused with detail 7 and the message "x: the
  // register answered 7".
  if (code > 0) return zuv::Status::Refused(code, message + "the register answered " + std::to_string(code));
  // Searching by code, kCodeNotSent finds the kNotSent row first, so it comes back as kNotSent and
  // not kUnresolved. Only kCodeTooLong keeps its code as detail, so WireCode returns it unchanged.
  for (const KitCode& k : kKitCodes)
    if (k.code == code) return zuv::Status(k.status, message + k.text, code == kCodeTooLong ? code : 0);
  return zuv::Status(zuv::StatusCode::kBadAnswer, message + "unknown code " + std::to_string(code), code);
}

zuv::StatusOr<Items> ItemsOf(Reply reply, std::string_view what) {
  if (reply.code != 0) return StatusOfCode(reply.code, what);
  return std::move(reply.items);
}

}  // namespace zuv::kit
