#pragma once
// Failed calls. The public classes return results, not exceptions; a call "fails" only where
// the system's interface says so (an object not set, an argument that cannot be encoded, a
// number that overflows, an object of the wrong kind). Such a failure is thrown as ComError;
// the Windows COM layer turns it into the matching HRESULT, zuvctl into an error line.
#include <stdexcept>
#include <string>

namespace zuv {

enum class ErrorKind {
  kInvalidArgument,  // invalid procedure call or argument
  kOverflow,         // a number does not fit its type
  kTypeMismatch,     // an object or value of the wrong kind
  kObjectNotSet,     // an object reference that was never set
  kFailed,           // any other failure of the platform or a component
};

class ComError : public std::runtime_error {
 public:
  ComError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace zuv
