/*
 * Exercises the toolkit's dispatch layer through a Probe object. Each test calls Invoke with
 * VARIANT arguments shaped as VBScript would send them, or with typed references as other clients
 * would. It then checks the HRESULT, the result, the EXCEPINFO and the caller's variables
 * afterwards. The fixture opens a single-threaded apartment and makes one Probe per test,
 * releasing it before COM is uninitialized. Most tests invoke by the fixed DISPIDs below rather
 * than looking names up first.
 */
#include "com/toolkit/dispatch.h"

#include <gtest/gtest.h>

#include "com/toolkit/test_probe.h"

namespace zuv::com::testing {
namespace {

// The identifiers the probe's member names resolve to, as the first test checks, so the other
// tests can invoke by number.
constexpr DISPID kDescribe = 1;
constexpr DISPID kOverwrite = 2;
constexpr DISPID kFail = 3;
constexpr DISPID kSwapVariant = 4;
constexpr DISPID kJoin = 5;
constexpr DISPID kCounter = 6;
constexpr DISPID kTakeObject = 7;
constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;  // what VBScript sends for a call

class TypeDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs an apartment before it creates the probe, so a failure here stops the test.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    probe_ = new Probe();
  }
  void TearDown() override {
    // Released before CoUninitialize, while the apartment the object was created in still exists.
    probe_->Release();
    CoUninitialize();
  }
  IDispatch* probe() { return probe_; }

 private:
  Probe* probe_ = nullptr;
};

TEST_F(TypeDispatch, NamesMapToTheFixedIdentifiers) {
  const std::pair<const wchar_t*, DISPID> names[] = {
      {L"Describe", kDescribe}, {L"overwrite", kOverwrite}, {L"FAIL", kFail}, {L"Counter", kCounter}};
  for (auto [name, id] : names) {
    DISPID got = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    ASSERT_EQ(probe()->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &got), S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
  DISPID got = 0;
  LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
  // An unknown name fails the lookup, and an unknown DISPID (99) fails the call with a different
  // code.
  EXPECT_EQ(probe()->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &got), DISP_E_UNKNOWNNAME);

  Outcome outcome;
  Invoke(probe(), 99, kCall, {}, outcome);
  EXPECT_EQ(outcome.hr, DISP_E_MEMBERNOTFOUND);
}

TEST_F(TypeDispatch, VariantReferencesOfTheRightTypeReceiveTheMethodsWrites) {
  // VBScript passes each variable as VT_BYREF|VT_VARIANT; the method writes through typed
  // pointers, and the caller's variables must see the writes.
  Variant text(L"before");
  Variant flag(false);
  Variant small(static_cast<short>(1));
  Variant big(static_cast<LONG>(2));
  Outcome outcome;
  Invoke(probe(), kOverwrite, kCall, {RefTo(text.get()), RefTo(flag.get()), RefTo(small.get()), RefTo(big.get())},
         outcome);
  ASSERT_EQ(outcome.hr, S_OK);
  EXPECT_EQ(text.text(), L"written");
  ASSERT_EQ(flag.type(), VT_BOOL);
  EXPECT_EQ(V_BOOL(flag.get()), VARIANT_TRUE);
  ASSERT_EQ(small.type(), VT_I2);
  EXPECT_EQ(V_I2(small.get()), 7);
  ASSERT_EQ(big.type(), VT_I4);
  EXPECT_EQ(V_I4(big.get()), 70000);
}

// Traced: the Empty text becomes an empty BSTR, giving the leading "|". The short 1 becomes true,
// the text "12" becomes the short 12, and the short 300 widens to a long. Together these give
// "|true|12|300".
TEST_F(TypeDispatch, VariantReferencesOfAnotherTypeAreConvertedInPlace) {
  // An Integer variable for a long*, a numeric string for a short*, an Empty variable for a
  // BSTR* and a number for a VARIANT_BOOL*: each variable takes the parameter's type.
  Variant text;  // Empty
  Variant flag(static_cast<short>(1));
  Variant small(L"12");
  Variant big(static_cast<short>(300));
  Outcome described;
  Invoke(probe(), kDescribe, kCall, {RefTo(text.get()), RefTo(flag.get()), RefTo(small.get()), RefTo(big.get())},
         described);
  ASSERT_EQ(described.hr, S_OK);
  EXPECT_EQ(described.result.text(), L"|true|12|300");
  EXPECT_EQ(text.type(), VT_BSTR);
  EXPECT_EQ(flag.type(), VT_BOOL);
  EXPECT_EQ(small.type(), VT_I2);
  EXPECT_EQ(big.type(), VT_I4);

  // A Long variable for the BSTR* parameter must also be converted in place before it can take
  // "written".
  Outcome overwritten;
  Variant text2(static_cast<LONG>(5));
  Invoke(probe(), kOverwrite, kCall, {RefTo(text2.get()), RefTo(flag.get()), RefTo(small.get()), RefTo(big.get())},
         overwritten);
  ASSERT_EQ(overwritten.hr, S_OK);
  EXPECT_EQ(text2.text(), L"written");
}

TEST_F(TypeDispatch, ReferencesToReferencesReachTheInnermostVariable) {
  // A VBScript procedure passing on its own by-reference parameter.
  Variant text(L"x");
  // inner is itself a VT_BYREF|VT_VARIANT, so the method's argument is a reference to a reference
  // to text.
  VARIANT inner = RefTo(text.get());
  Variant flag(true);
  Variant small(static_cast<short>(0));
  Variant big(static_cast<LONG>(0));
  Outcome outcome;
  Invoke(probe(), kOverwrite, kCall, {RefTo(&inner), RefTo(flag.get()), RefTo(small.get()), RefTo(big.get())},
         outcome);
  ASSERT_EQ(outcome.hr, S_OK);
  EXPECT_EQ(text.text(), L"written");
}

TEST_F(TypeDispatch, UnconvertibleArgumentsFailAndLeaveTheVariableAlone) {
  struct Case {
    const wchar_t* small_text;  // for the short* parameter
    HRESULT hr;
  };
  // "abc" is not a number at all, while 100000 is a number beyond a short's largest value of
  // 32767, so the two failures differ.
  const Case cases[] = {{L"abc", DISP_E_TYPEMISMATCH}, {L"100000", DISP_E_OVERFLOW}};
  for (const Case& c : cases) {
    Variant text(L"t");
    Variant flag(true);
    Variant small(c.small_text);
    Variant big(static_cast<LONG>(1));
    Outcome outcome;
    Invoke(probe(), kOverwrite, kCall, {RefTo(text.get()), RefTo(flag.get()), RefTo(small.get()), RefTo(big.get())},
           outcome);
    EXPECT_EQ(outcome.hr, c.hr) << c.small_text;
    // rgvarg holds arguments in reverse order, so with four arguments the third sits at index 4 -
    // 1 - 2 = 1.
    EXPECT_EQ(outcome.arg_err, 1u) << "rgvarg index of the third of four arguments";
    // A failed conversion leaves the caller's text as it was rather than half converted.
    EXPECT_EQ(small.text(), c.small_text);
    EXPECT_EQ(text.text(), L"t") << "nothing was called";
  }
}

TEST_F(TypeDispatch, ValuesForReferenceParametersGoToTemporaries) {
  // Literals and expressions arrive by value; the method's writes are dropped with the
  // temporaries and the caller's argument array is not touched.
  Variant text(L"literal");
  Variant flag(true);
  Variant small(static_cast<LONG>(3));  // a Long literal for a short*
  Variant big(static_cast<short>(4));
  // The vector holds plain copies of the VARIANT structs rather than references, so each argument
  // arrives by value; text still owns its BSTR.
  std::vector<VARIANT> args{*text.get(), *flag.get(), *small.get(), *big.get()};
  Outcome described;
  Invoke(probe(), kDescribe, kCall, args, described);
  ASSERT_EQ(described.hr, S_OK);
  EXPECT_EQ(described.result.text(), L"literal|true|3|4");

  Outcome overwritten;
  Invoke(probe(), kOverwrite, kCall, args, overwritten);
  ASSERT_EQ(overwritten.hr, S_OK);
  EXPECT_EQ(text.text(), L"literal");
  // Because small was passed by value, the conversion to short happened on a temporary and small
  // keeps its Long type.
  EXPECT_EQ(small.type(), VT_I4);
  EXPECT_EQ(V_I4(small.get()), 3);
}

TEST_F(TypeDispatch, TypedReferencesPassStraightThrough) {
  BSTR text = SysAllocString(L"typed");
  VARIANT_BOOL flag = VARIANT_FALSE;
  short small = 0;
  LONG big = 0;
  Outcome outcome;
  Invoke(probe(), kOverwrite, kCall,
         {TypedRef(VT_BSTR, &text), TypedRef(VT_BOOL, &flag), TypedRef(VT_I2, &small), TypedRef(VT_I4, &big)},
         outcome);
  ASSERT_EQ(outcome.hr, S_OK);
  // Typed references of exactly the parameter's type receive the writes directly, with no
  // conversion step.
  EXPECT_STREQ(text, L"written");
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(small, 7);
  EXPECT_EQ(big, 70000);
  SysFreeString(text);

  // A typed reference of the wrong type cannot take the method's writes.
  short wrong = 0;
  Outcome refused;
  Invoke(probe(), kOverwrite, kCall,
         {TypedRef(VT_BSTR, &text), TypedRef(VT_BOOL, &flag), TypedRef(VT_I2, &small), TypedRef(VT_I2, &wrong)},
         refused);
  // A short reference for the long* parameter is refused rather than converted.
  EXPECT_EQ(refused.hr, DISP_E_TYPEMISMATCH);
}

TEST_F(TypeDispatch, VariantParametersSeeTheCallersVariable) {
  Variant value(static_cast<short>(12));
  Outcome outcome;
  Invoke(probe(), kSwapVariant, kCall, {RefTo(value.get())}, outcome);
  ASSERT_EQ(outcome.hr, S_OK);
  // The result is the variable's old value with its old type, read before the method replaced it.
  ASSERT_EQ(outcome.result.type(), VT_I2);
  EXPECT_EQ(V_I2(outcome.result.get()), 12);
  EXPECT_EQ(value.text(), L"replaced");

  Variant literal(L"lit");
  Outcome by_value;
  // By value, the method's replacement lands in a copy, so literal still reads "lit".
  Invoke(probe(), kSwapVariant, kCall, {*literal.get()}, by_value);
  ASSERT_EQ(by_value.hr, S_OK);
  EXPECT_EQ(by_value.result.text(), L"lit");
  EXPECT_EQ(literal.text(), L"lit");
}

TEST_F(TypeDispatch, ValueParametersTakeReferencesAndNamedArguments) {
  Variant number(static_cast<short>(42));
  Variant text(L"x");
  Outcome positional;
  Invoke(probe(), kJoin, kCall, {RefTo(number.get()), RefTo(text.get())}, positional);
  ASSERT_EQ(positional.hr, S_OK);
  EXPECT_EQ(positional.result.text(), L"42:x");
  EXPECT_EQ(number.type(), VT_I2) << "a by-value parameter leaves the variable's type alone";

  // Join(text:="y", number:=7) with the parameters named by position.
  Variant y(L"y");
  Variant seven(static_cast<LONG>(7));
  Outcome named;
  // The named-argument indexes {1, 0} send y to parameter 1 (text) and seven to parameter 0
  // (number), so the result is "7:y" rather than "y:7".
  Invoke(probe(), kJoin, kCall, {RefTo(y.get()), RefTo(seven.get())}, named, {1, 0});
  ASSERT_EQ(named.hr, S_OK);
  EXPECT_EQ(named.result.text(), L"7:y");
}

TEST_F(TypeDispatch, PropertiesGetAndPut) {
  Variant value(L"15");
  // A property put must name its single argument DISPID_PROPERTYPUT, hence one named argument in
  // the DISPPARAMS.
  DISPID put = DISPID_PROPERTYPUT;
  VARIANT arg = RefTo(value.get());
  DISPPARAMS params{&arg, &put, 1, 1};
  UINT arg_err = 0;
  ASSERT_EQ(probe()->Invoke(kCounter, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                            nullptr, &arg_err),
            S_OK);
  Outcome got;
  Invoke(probe(), kCounter, DISPATCH_PROPERTYGET, {}, got);
  ASSERT_EQ(got.hr, S_OK);
  ASSERT_EQ(got.result.type(), VT_I4);
  // The text "15" was converted to the property's Long type on the way in.
  EXPECT_EQ(V_I4(got.result.get()), 15);
}

TEST_F(TypeDispatch, ObjectReferences) {
  Variant nothing;  // an unset VBScript variable
  Outcome unset;
  Invoke(probe(), kTakeObject, kCall, {RefTo(nothing.get())}, unset);
  ASSERT_EQ(unset.hr, S_OK);
  // An Empty variable counts as an unset object, giving false.
  EXPECT_EQ(V_BOOL(unset.result.get()), VARIANT_FALSE);

  Variant object;
  V_VT(object.get()) = VT_DISPATCH;
  V_DISPATCH(object.get()) = new Probe();
  Outcome set;
  Invoke(probe(), kTakeObject, kCall, {RefTo(object.get())}, set);
  ASSERT_EQ(set.hr, S_OK);
  EXPECT_EQ(V_BOOL(set.result.get()), VARIANT_TRUE);
  EXPECT_EQ(object.type(), VT_DISPATCH);
  // The variable keeps VT_DISPATCH but now holds a null pointer, written back by the method.
  EXPECT_EQ(V_DISPATCH(object.get()), nullptr) << "the method's write reached the caller";
}

TEST_F(TypeDispatch, FailedCallsBecomeExceptionsWithTheMethodsError) {
  struct Case {
    short kind;
    HRESULT scode;
  };
  // The scodes are the ones HresultFor gives, with 0x800A0005 and 0x800A005B being
  // kCtlIllegalFunctionCall and kCtlObjectNotSet.
  const Case cases[] = {
      {0, static_cast<HRESULT>(0x800A0005)}, {1, DISP_E_OVERFLOW}, {2, DISP_E_TYPEMISMATCH},
      {3, static_cast<HRESULT>(0x800A005B)}, {4, E_FAIL},          {5, E_POINTER},
  };
  for (const Case& c : cases) {
    Variant kind(c.kind);
    Outcome outcome;
    Invoke(probe(), kFail, kCall, {RefTo(kind.get())}, outcome);
    // Through IDispatch every failure becomes DISP_E_EXCEPTION, and the method's own HRESULT moves
    // to excepinfo.scode.
    EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION) << c.kind;
    EXPECT_EQ(outcome.excepinfo.scode, c.scode) << c.kind;
    ASSERT_NE(outcome.excepinfo.bstrSource, nullptr);
    EXPECT_STREQ(outcome.excepinfo.bstrSource, kProbeProgId);
    ASSERT_NE(outcome.excepinfo.bstrDescription, nullptr);
    // Kind 5 carries a different description, so only its presence is checked.
    if (c.kind != 5) {
      EXPECT_STREQ(outcome.excepinfo.bstrDescription, L"valore non accettato: \u00E8 \u20AC");
    }
  }

  // Early-bound callers get the HRESULT itself and the error information.
  short kind = 2;
  // The same object seen as its dual interface; a direct vtable call returns the method's HRESULT
  // instead of DISP_E_EXCEPTION.
  auto* early = static_cast<IToolkitProbe*>(static_cast<IDispatch*>(probe()));
  EXPECT_EQ(early->Fail(&kind), DISP_E_TYPEMISMATCH);
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(early->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IToolkitProbe), S_OK);
  support->Release();
  IErrorInfo* info = nullptr;
  // The description comes from the IErrorInfo that Fail set on this thread. GetErrorInfo also
  // clears that error information.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_STREQ(description, L"valore non accettato: \u00E8 \u20AC");
  SysFreeString(description);
  info->Release();
}

TEST_F(TypeDispatch, ASuccessAfterAFailureIsNoException) {
  Variant kind(static_cast<short>(4));
  Outcome failed;
  Invoke(probe(), kFail, kCall, {RefTo(kind.get())}, failed);
  ASSERT_EQ(failed.hr, DISP_E_EXCEPTION);
  Outcome ok;
  // The failure recorded by kFail must not make this later, successful property get report
  // DISP_E_EXCEPTION.
  Invoke(probe(), kCounter, DISPATCH_PROPERTYGET, {}, ok);
  EXPECT_EQ(ok.hr, S_OK);
}

TEST_F(TypeDispatch, TypeInformationDescribesTheDispatchInterface) {
  UINT count = 0;
  ASSERT_EQ(probe()->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(probe()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IToolkitProbe));
  info->ReleaseTypeAttr(attr);
  info->Release();
  // There is exactly one type description, so index 1 is out of range.
  EXPECT_EQ(probe()->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), DISP_E_BADINDEX);
}

}  // namespace
}  // namespace zuv::com::testing
