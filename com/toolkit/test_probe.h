#pragma once
// Test support: the probe object of toolkit_test.idl, built on the toolkit, and helpers that
// call IDispatch::Invoke the way a late-bound client does.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "com/toolkit/object.h"
#include "toolkit_test_idl.h"

namespace zuv::com::testing {

inline constexpr const wchar_t* kProbeProgId = L"ZuvComToolkitTest.ToolkitProbe";

class Probe final : public DispatchObject<IToolkitProbe> {
 public:
  // Set to make the next construction throw, for the class-object tests.
  static bool fail_next_construction;

  Probe();

  HRESULT STDMETHODCALLTYPE Describe(BSTR* text, VARIANT_BOOL* flag, short* small, LONG* big, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE Overwrite(BSTR* text, VARIANT_BOOL* flag, short* small, LONG* big) override;
  HRESULT STDMETHODCALLTYPE Fail(short* kind) override;
  HRESULT STDMETHODCALLTYPE SwapVariant(VARIANT* value, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE Join(LONG number, BSTR text, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE get_Counter(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_Counter(LONG value) override;
  HRESULT STDMETHODCALLTYPE TakeObject(IDispatch** object, VARIANT_BOOL* was_set) override;

 private:
  LONG counter_ = 0;
};

// Owns one VARIANT.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(const wchar_t* text);
  explicit Variant(short value);
  explicit Variant(LONG value);
  explicit Variant(bool value);
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARTYPE type() const { return V_VT(&v_); }
  std::wstring text() const { return V_VT(&v_) == VT_BSTR ? std::wstring(V_BSTR(&v_), SysStringLen(V_BSTR(&v_))) : L"<not a string>"; }

 private:
  VARIANT v_;
};

// What VBScript passes for a variable given as a by-reference argument.
VARIANT RefTo(VARIANT* variable);
// A typed reference, as an early-bound client passes it.
VARIANT TypedRef(VARTYPE type, void* value);

struct Outcome {
  HRESULT hr = E_FAIL;
  Variant result;
  EXCEPINFO excepinfo{};
  UINT arg_err = ~0u;
  Outcome() = default;
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;
  ~Outcome();
};

// Calls member id with args in the member's parameter order (rgvarg is filled in reverse),
// followed by named arguments when named_ids is given (one id per trailing argument).
void Invoke(IDispatch* target, DISPID id, WORD flags, std::vector<VARIANT> args, Outcome& outcome,
            std::vector<DISPID> named_ids = {});

}  // namespace zuv::com::testing
