#pragma once
// Bridges from a Status to the bool + message text that some callers of the platform
// interfaces pass on: the message of a failure is stored, an OK result leaves the text alone.
#include <string>
#include <utility>

#include "common/status.h"

namespace zuv::platform {

// The value of result, or T{} (a null pointer) with the failure's message in *error when error
// is not null.
template <class T>
T ValueOrError(StatusOr<T> result, std::string* error) {
  if (result.ok()) return std::move(result).value();
  if (error) *error = result.status().message();
  return T{};
}

// True with the value of result in *value; otherwise false with the failure's message in *error
// when error is not null, and *value untouched.
template <class T>
bool TakeValue(StatusOr<T> result, T* value, std::string* error) {
  if (!result.ok()) {
    if (error) *error = result.status().message();
    return false;
  }
  *value = std::move(result).value();
  return true;
}

// True when status is OK; otherwise false with its message in *error when error is not null.
inline bool OkOrError(const Status& status, std::string* error) {
  if (status.ok()) return true;
  if (error) *error = status.message();
  return false;
}

}  // namespace zuv::platform
