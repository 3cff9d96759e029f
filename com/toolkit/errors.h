#pragma once
// Failed calls at the COM boundary. A method body runs inside Guarded(): a zuv::ComError, any
// other exception, or a null out-pointer becomes a failed HRESULT with an IErrorInfo that
// names the object and describes the failure, as Visual Basic clients expect.
#include <windows.h>
#include <oleauto.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "common/com_error.h"

namespace zuv::com {

// Visual Basic's "Invalid procedure call or argument" (5) and "Object variable not set" (91).
inline constexpr HRESULT kCtlIllegalFunctionCall = static_cast<HRESULT>(0x800A0005);
inline constexpr HRESULT kCtlObjectNotSet = static_cast<HRESULT>(0x800A005B);

HRESULT HresultFor(ErrorKind kind);

// Who fails: the error source shown to scripts and the interface the failure belongs to.
struct ErrorSource {
  const wchar_t* progId;
  const IID* iid;
};

// Thrown by a method body for a null pointer argument: the call fails with E_POINTER.
struct NullPointer {};

// A failed call of another COM object, passed on unchanged: the call fails with hr.
class HresultError : public std::runtime_error {
 public:
  HresultError(HRESULT hr, const std::string& what) : std::runtime_error(what), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

// Throws HresultError for a failed hr, described by the thread's error information when the
// failing object left some, else by what.
void ThrowIfFailed(HRESULT hr, const char* what);

template <class T>
T* Required(T* p) {
  if (p == nullptr) throw NullPointer{};
  return p;
}

// Sets the thread's IErrorInfo and returns hr.
HRESULT Fail(const ErrorSource& source, HRESULT hr, const wchar_t* description) noexcept;

// The failure recorded by the last Guarded() call on this thread that failed, if no later
// Guarded() call on this thread succeeded. Dispatch turns it into EXCEPINFO.
struct RecordedFailure {
  HRESULT hr = S_OK;
  std::wstring description;
  std::wstring source;
};
RecordedFailure& LastFailure();

// Maps the exception in flight (call only from a catch block) to a failed HRESULT.
HRESULT FailFromCurrentException(const ErrorSource& source) noexcept;

template <class Body>
HRESULT Guarded(const ErrorSource& source, Body&& body) noexcept {
  try {
    body();
    LastFailure().hr = S_OK;
    return S_OK;
  } catch (...) {
    return FailFromCurrentException(source);
  }
}

}  // namespace zuv::com
