/*
 * Turns failures inside COM methods into HRESULTs plus the thread's error information. Fail
 * records the failure per thread and publishes an IErrorInfo. FailFromCurrentException rethrows
 * the exception in flight and picks the HRESULT and description by its type. ThrowIfFailed goes
 * the other way: it turns a failed HRESULT from another object into an HresultError carrying that
 * object's description.
 */
#include "com/toolkit/errors.h"

#include <memory>
#include <system_error>

#include "com/toolkit/text.h"
#include "platform/thread_end.h"

namespace zuv::com {

HRESULT HresultFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInvalidArgument:
      return kCtlIllegalFunctionCall;
    case ErrorKind::kOverflow:
      return DISP_E_OVERFLOW;
    case ErrorKind::kTypeMismatch:
      return DISP_E_TYPEMISMATCH;
    case ErrorKind::kObjectNotSet:
      return kCtlObjectNotSet;
    case ErrorKind::kFailed:
      break;
  }
  // kFailed, and any value outside the listed kinds, end up as E_FAIL.
  return E_FAIL;
}

// On the heap, deleted at the thread's end by a hook: a thread_local object with a destructor
// would be destroyed after its storage was freed (platform/thread_end.h).
RecordedFailure& LastFailure() {
  thread_local RecordedFailure* failure = nullptr;
  return platform::ThreadOwned(failure, [] { return std::make_unique<RecordedFailure>(); });
}

HRESULT Fail(const ErrorSource& source, HRESULT hr, const wchar_t* description) noexcept {
  try {
    // Recorded before the IErrorInfo is built, so the dispatch layer still sees the failure if
    // CreateErrorInfo fails.
    RecordedFailure& last = LastFailure();
    last.description = description;
    last.source = source.progId;
    last.hr = hr;
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetGUID(source.iid != nullptr ? *source.iid : GUID_NULL);
      create->SetSource(const_cast<LPOLESTR>(source.progId));
      create->SetDescription(const_cast<LPOLESTR>(description));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // SetErrorInfo takes its own reference, so ours is released right after.
        SetErrorInfo(0, info);
        info->Release();
      }
      create->Release();
    }
  } catch (...) {
    // Out of memory while describing the failure: the HRESULT alone still reports it.
  }
  // Returns hr unchanged, so callers can write return Fail(...).
  return hr;
}

namespace {

std::wstring Describe(const char* what) noexcept {
  try {
    // If Widen throws, an empty description takes its place so that the noexcept callers keep
    // their promise.
    return Widen(what);
  } catch (...) {
    return {};
  }
}

}  // namespace

HRESULT FailFromCurrentException(const ErrorSource& source) noexcept {
  try {
    // Only valid inside a catch block: the rethrow lets the handlers below sort the exception by
    // type.
    throw;
  } catch (const ComError& e) {
    // The temporary wide string lives until the end of the full expression, and Fail copies it
    // into LastFailure before then.
    return Fail(source, HresultFor(e.kind()), Describe(e.what()).c_str());
  } catch (const HresultError& e) {
    return Fail(source, e.hr(), Describe(e.what()).c_str());
  } catch (const NullPointer&) {
    return Fail(source, E_POINTER, L"Null pointer argument");
  } catch (const std::bad_alloc&) {
    return Fail(source, E_OUTOFMEMORY, L"Out of memory");
  } catch (const std::exception& e) {
    return Fail(source, E_FAIL, Describe(e.what()).c_str());
  } catch (...) {
    return Fail(source, E_UNEXPECTED, L"Unexpected failure");
  }
}

void ThrowIfFailed(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return;
  std::string description = what;
  IErrorInfo* info = nullptr;
  // GetErrorInfo returns S_FALSE when no error information is set, so only S_OK means there is an
  // info to read.
  if (GetErrorInfo(0, &info) == S_OK) {
    BSTR text = nullptr;
    // An empty description from the other object leaves what in place.
    if (SUCCEEDED(info->GetDescription(&text)) && SysStringLen(text) > 0) description = FromBstr(text);
    SysFreeString(text);
    info->Release();
  }
  throw HresultError(hr, description);
}

}  // namespace zuv::com
