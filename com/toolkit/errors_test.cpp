/*
 * Drives Guarded with bodies that throw and checks three results: the returned HRESULT, the
 * IErrorInfo left on the thread and LastFailure(). Each test runs in its own single-threaded
 * apartment. TakeErrorInfo reads and consumes the error information after each failing call.
 */
#include "com/toolkit/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zuv::com {
namespace {

const IID kSomeInterface = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// TakeErrorInfo expects this GUID on every error, showing that Fail passes source.iid through.
const ErrorSource kSource{L"Zuv.Test", &kSomeInterface};

class ComErrors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }

  // The description and source of the thread's error information, consumed.
  static std::pair<std::wstring, std::wstring> TakeErrorInfo() {
    IErrorInfo* info = nullptr;
    // GetErrorInfo clears the thread's error information, so each call sees only the failure since
    // the previous one.
    if (GetErrorInfo(0, &info) != S_OK) return {L"<none>", L"<none>"};
    BSTR description = nullptr;
    BSTR source = nullptr;
    GUID guid{};
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetGUID(&guid);
    info->Release();
    EXPECT_TRUE(IsEqualGUID(guid, kSomeInterface));
    std::pair<std::wstring, std::wstring> out{description ? description : L"", source ? source : L""};
    SysFreeString(description);
    SysFreeString(source);
    return out;
  }
};

TEST_F(ComErrors, EachErrorKindFailsWithItsHresultAndDescribesItself) {
  struct Case {
    ErrorKind kind;
    HRESULT hr;
  };
  const Case cases[] = {
      {ErrorKind::kInvalidArgument, static_cast<HRESULT>(0x800A0005)},
      {ErrorKind::kOverflow, DISP_E_OVERFLOW},
      {ErrorKind::kTypeMismatch, DISP_E_TYPEMISMATCH},
      {ErrorKind::kObjectNotSet, static_cast<HRESULT>(0x800A005B)},
      {ErrorKind::kFailed, E_FAIL},
  };
  for (const Case& c : cases) {
    // The narrow byte \xE8 must come out as U+00E8 in the description, as the expectation shows.
    HRESULT hr = Guarded(kSource, [&] { throw ComError(c.kind, "campo non codificabile: \xE8"); });
    EXPECT_EQ(hr, c.hr);
    auto [description, source] = TakeErrorInfo();
    EXPECT_EQ(description, L"campo non codificabile: \u00E8");
    EXPECT_EQ(source, L"Zuv.Test");
    EXPECT_EQ(LastFailure().hr, c.hr);
  }
}

TEST_F(ComErrors, OtherFailuresOfTheBody) {
  // Required throws NullPointer for the null int pointer, which maps to E_POINTER.
  EXPECT_EQ(Guarded(kSource, [] { Required<int>(nullptr); }), E_POINTER);
  EXPECT_EQ(Guarded(kSource, [] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(Guarded(kSource, [] { throw std::runtime_error("disk full"); }), E_FAIL);
  // Reads the error info left by the runtime_error call just above, which replaced the earlier
  // ones.
  EXPECT_EQ(TakeErrorInfo().first, L"disk full");
  // A thrown non-exception type reaches only the catch-all, giving E_UNEXPECTED.
  EXPECT_EQ(Guarded(kSource, [] { throw 42; }), E_UNEXPECTED);
}

TEST_F(ComErrors, ASucceedingCallClearsTheRecordedFailure) {
  // A method that calls another of its object's methods, which fails, and then succeeds
  // itself: the failure recorded by the inner call must not be reported for the outer one.
  HRESULT outer = Guarded(kSource, [] { Guarded(kSource, [] { throw ComError(ErrorKind::kFailed, "inner"); }); });
  EXPECT_EQ(outer, S_OK);
  // Guarded resets only the recorded hr on success; the inner call's IErrorInfo is left in place.
  EXPECT_EQ(LastFailure().hr, S_OK);
}

}  // namespace
}  // namespace zuv::com
