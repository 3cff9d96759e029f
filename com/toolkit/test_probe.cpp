/*
 * Implements the test probe behind IToolkitProbe and the helpers that let tests call it as a
 * late-bound client. Each probe method runs its body inside Call, so exceptions such as ComError
 * come back as HRESULTs. Variant and Outcome own the VARIANT and EXCEPINFO memory, and RefTo and
 * TypedRef build by-reference arguments. Invoke lays a member's arguments out in DISPPARAMS order
 * and stores the HRESULT, result, exception info and failing argument index in an Outcome.
 */
#include "com/toolkit/test_probe.h"

#include <algorithm>

#include "com/toolkit/args.h"

namespace zuv::com::testing {

bool Probe::fail_next_construction = false;

namespace {

// The flag is cleared before throwing, so only one construction fails and the next one succeeds.
void ThrowIfAsked() {
  if (Probe::fail_next_construction) {
    Probe::fail_next_construction = false;
    throw ComError(ErrorKind::kFailed, "probe refused to start");
  }
}

}  // namespace

Probe::Probe() : DispatchObject(IID_IToolkitProbe, kProbeProgId) { ThrowIfAsked(); }

HRESULT Probe::Describe(BSTR* text, VARIANT_BOOL* flag, short* small, LONG* big, BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    // For text "a", flag true, small 3 and big 4 the result is "a|true|3|4".
    out = ToBstr(InText(text) + "|" + (InBool(flag) ? "true" : "false") + "|" + std::to_string(In(small)) + "|" +
                 std::to_string(In(big)));
  });
}

HRESULT Probe::Overwrite(BSTR* text, VARIANT_BOOL* flag, short* small, LONG* big) {
  return Call([&] {
    AssignBstr(Required(text), "written");
    *Required(flag) = VARIANT_TRUE;
    *Required(small) = 7;
    *Required(big) = 70000;
  });
}

HRESULT Probe::Fail(short* kind) {
  return Call([&] {
    const short k = In(kind);
    // Kind 5 sends a null pointer through Required, so that path's failure is tested instead of
    // the ComError below.
    if (k == 5) Required<short>(nullptr);
    throw ComError(static_cast<ErrorKind>(k), "valore non accettato: \xE8 \x80");
  });
}

HRESULT Probe::SwapVariant(VARIANT* value, VARIANT* result) {
  return Call([&] {
    VARIANT& out = Retval(result);
    VARIANT* in = Required(value);
    // The value is copied out before the argument is cleared; the other order would return an
    // empty variant.
    HRESULT hr = VariantCopy(&out, in);
    if (FAILED(hr)) throw ComError(ErrorKind::kFailed, "copy");
    VariantClear(in);
    V_VT(in) = VT_BSTR;
    V_BSTR(in) = ToBstr("replaced");
  });
}

HRESULT Probe::Join(LONG number, BSTR text, BSTR* result) {
  return Call([&] {
    auto& out = Retval(result);
    // For number 12 and text "x" the result is "12:x".
    out = ToBstr(std::to_string(number) + ":" + FromBstr(text));
  });
}

HRESULT Probe::get_Counter(LONG* value) {
  return Call([&] { Retval(value) = counter_; });
}

HRESULT Probe::put_Counter(LONG value) {
  return Call([&] { counter_ = value; });
}

HRESULT Probe::TakeObject(IDispatch** object, VARIANT_BOOL* was_set) {
  return Call([&] {
    auto& out = Retval(was_set);
    // A reference to the caller's slot, so the release and the null below change the caller's
    // variable.
    IDispatch*& slot = *Required(object);
    out = ToVariantBool(slot != nullptr);
    if (slot != nullptr) {
      slot->Release();
      slot = nullptr;
    }
  });
}

// Delegating to the default constructor runs VariantInit before the type and value are set.
Variant::Variant(const wchar_t* text) : Variant() {
  V_VT(&v_) = VT_BSTR;
  V_BSTR(&v_) = SysAllocString(text);
}

Variant::Variant(short value) : Variant() {
  V_VT(&v_) = VT_I2;
  V_I2(&v_) = value;
}

Variant::Variant(LONG value) : Variant() {
  V_VT(&v_) = VT_I4;
  V_I4(&v_) = value;
}

Variant::Variant(bool value) : Variant() {
  V_VT(&v_) = VT_BOOL;
  V_BOOL(&v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Points at the caller's variable without copying it, so that variable must outlive the call.
VARIANT RefTo(VARIANT* variable) {
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = variable;
  return ref;
}

VARIANT TypedRef(VARTYPE type, void* value) {
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | type;
  V_BYREF(&ref) = value;
  return ref;
}

// These strings are filled by the callee's Invoke when it reports an exception.
Outcome::~Outcome() {
  SysFreeString(excepinfo.bstrSource);
  SysFreeString(excepinfo.bstrDescription);
  SysFreeString(excepinfo.bstrHelpFile);
}

void Invoke(IDispatch* target, DISPID id, WORD flags, std::vector<VARIANT> args, Outcome& outcome,
            std::vector<DISPID> named_ids) {
  // rgvarg: named arguments first (in the order given), then positional ones reversed.
  const size_t named = named_ids.size();
  std::vector<VARIANT> rgvarg;
  std::vector<DISPID> rgnamed;
  for (size_t i = 0; i < named; ++i) {
    // Named arguments are the trailing ones. With args a, b, c and named_ids {7}, rgvarg becomes
    // c, b, a, with c named 7.
    rgvarg.push_back(args[args.size() - named + i]);
    rgnamed.push_back(named_ids[i]);
  }
  // Counts i down from the last positional argument to 0, reversing them. The VARIANTs are shallow
  // copies, so args keeps ownership of their contents.
  for (size_t i = args.size() - named; i-- > 0;) rgvarg.push_back(args[i]);
  // rgdispidNamedArgs is null when no argument is named.
  DISPPARAMS params{rgvarg.data(), rgnamed.empty() ? nullptr : rgnamed.data(), static_cast<UINT>(rgvarg.size()),
                    static_cast<UINT>(named)};
  outcome.hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, outcome.result.get(),
                              &outcome.excepinfo, &outcome.arg_err);
}

}  // namespace zuv::com::testing
