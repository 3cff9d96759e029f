// Zuv_WM_DLL through the registry as a late-bound C++ client sees it: every member at its
// fixed dispatch identifier with by-reference parameters, the members reached by identifier,
// and the settings shared by the objects of one apartment only.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "com/tests/client_fixtures.h"
#include "com/toolkit/text.h"
#include "com/zuv_wm_dll/dispids.h"
#include "testing/temp_folder.h"
#include "zuv_wm_dll_idl.h"

namespace {

using zuv::com::Bstr;
using zuv::com::testing::Server;
using zuv::testing::TempFolder;
namespace comsetting_dispid = zuv::com::comsetting_dispid;
namespace io_dispid = zuv::com::io_dispid;

// The identities documented in docs/com.md.
const GUID kLibid = {0x9BB788BD, 0x5B95, 0x45DE, {0xBF, 0x46, 0x6C, 0x2C, 0x27, 0x26, 0xE6, 0xC9}};
// These four identities must match the registry. kClsidIO, in string form, is also what OwnObjects
// hands to Server.
const CLSID kClsidComSetting = {0x45DA685C, 0xD284, 0x4289, {0xB9, 0x5A, 0xF6, 0x21, 0xAB, 0xFE, 0xDD, 0x60}};
const IID kIidComSetting = {0x681F588A, 0xCF59, 0x45D8, {0x82, 0x6A, 0xAC, 0x05, 0xC8, 0x2E, 0xC9, 0x46}};
const CLSID kClsidIO = {0x1A1695A1, 0x254E, 0x4A45, {0xA2, 0x8C, 0x53, 0x31, 0x48, 0xEB, 0xCE, 0xF5}};
const IID kIidIO = {0x537310BC, 0x886E, 0x436F, {0xAB, 0xC0, 0x96, 0x6E, 0xEB, 0x40, 0x29, 0x1E}};

// One member: name, the types its by-reference parameters point to, and the type of its
// result (VT_EMPTY: none). Its identifier is the driver's table's (dispids.h), which
// com_dispatch_table_test checks against the type library.
struct MemberSpec {
  // Looked up by exact, case-sensitive comparison with the type info's member name.
  const wchar_t* name;
  // The types pointed to by the input parameters, in declaration order. Each is declared as a
  // pointer with [in, out].
  std::vector<VARTYPE> params;
  // When not VT_EMPTY, counts as one trailing [out, retval] pointer parameter. For example,
  // GetDeviceDGFE_forDatesNumSco's {S, S, I, I} with result B needs cParams == 5.
  VARTYPE result;
};

// One-letter aliases that keep each table row on one line; N marks a member with no result.
constexpr VARTYPE S = VT_BSTR, B = VT_BOOL, I = VT_I2, L = VT_I4, V = VT_VARIANT, N = VT_EMPTY;

// Row order is free, because the type-info test finds rows by name. The row count must equal the
// interface's function count. For example, {L"SetLauncherDirPath", {S}, B} means a BSTR* [in, out]
// and a VARIANT_BOOL* [out, retval].
const std::vector<MemberSpec> kComSettingMembers = {
    {L"GetComPort", {}, I},
    {L"SetEcrType", {S}, N},
    {L"SetEcrModel", {S}, N},
    {L"SetComBaudRate", {L}, N},
    {L"GetComBaudRate", {}, L},
    {L"SetComParity", {S}, N},
    {L"GetComParity", {}, S},
    {L"SetComDataBit", {I}, N},
    {L"GetComDataBit", {}, I},
    {L"SetComStopBit", {I}, N},
    {L"GetComStopBit", {}, I},
    {L"SetLauncherDirPath", {S}, B},
    {L"SetInputFilePath", {S}, B},
    {L"SetOutputFilePath", {S}, B},
    {L"SetErrorFilePath", {S}, B},
    {L"SetLogFilePath", {S}, B},
    {L"SetAzzFiscFilePath", {S}, B},
    {L"SetDepartmentsFilePath", {S}, B},
    {L"SetVatsFilePath", {S}, B},
    {L"SetPluFilePath", {S}, B},
    {L"SetPaymentsFilePath", {S}, B},
    {L"SetOperatorsFilePath", {S}, B},
    {L"SetFiscalDataFilePath", {S}, B},
    {L"SetArticlesDataFilePath", {S}, B},
    {L"SetClientUSBActive", {B}, B},
    {L"SetShowDataInEuroCent", {B}, V},
    {L"SetEliminaCheckDigit", {B}, V},
    {L"GetDeviceVersion", {}, S},
    {L"GetDeviceType", {}, S},
    {L"GetDeviceCode", {}, I},
    {L"GetEcrMatr", {}, S},
    {L"SetDeviceDefaults", {S}, N},
};

// Same rules as kComSettingMembers, checked against the Class_IO dual interface.
const std::vector<MemberSpec> kIOMembers = {
    {L"OpenDevice", {I}, B},
    {L"CloseDevice", {}, B},
    {L"ReadDeviceMatr", {}, S},
    {L"IsPortOpen", {}, B},
    {L"GetDeviceStatus", {}, I},
    {L"GetDeviceDGFE_forDates", {S, S}, B},
    {L"GetDeviceDGFE_forDatesNumSco", {S, S, I, I}, B},
    {L"GetDeviceFiscalData", {B}, B},
    {L"DoDeviceFiscalReport", {}, B},
    {L"DoDeviceReadFiscalReport", {B}, B},
    {L"DoDeviceClearFileReparti", {B}, B},
    {L"DoDeviceGenericCommand", {S, S}, B},
    {L"GetDeviceDepartmentFile", {B}, B},
    {L"GetDeviceVATFile", {B}, B},
    {L"GetDevicePluFile", {B}, B},
    {L"GetDevicePaymentsFile", {B}, B},
    {L"GetDeviceOperatorsFile", {B}, B},
    {L"GetDeviceAllData", {B, B, B}, B},
    {L"SetDeviceRegKey", {}, B},
    {L"TransmitArticlesFileToEcr", {S, S, B}, B},
    {L"TransmitGenericFileToEcr", {S, S}, B},
    {L"DownloadArticlesFileFromEcr", {S, B}, B},
    {L"Do_SL_LoadArticles_Conversion", {S, S, B}, B},
    {L"Do_SL_LoadGeneric_Conversion", {S, S, S, B}, B},
    {L"Do_SL_DumpArticles_Conversion", {S, S, B}, B},
    {L"Do_SL_DumpDepartments_Conversion", {S, S, B}, B},
    {L"Do_SL_InternalPlu_Conversion", {S, S, B}, B},
    {L"Do_VOLA_LoadArticles_Conversion", {S, S, B}, B},
    {L"Do_VOLA_DumpPeriodArticles_Conversion", {S, S, B}, B},
    {L"ReceiveGenericFileFromEcr", {S, B}, B},
    {L"DownloadPeriodicArticlesFileFromEcr", {S, B}, B},
    {L"ResetAllArticlesFile", {S}, B},
};

// A typed reference, as a C++ client passes a by-reference argument.
VARIANT Ref(VARTYPE type, void* value) {
  // The VARIANT only borrows value. The caller keeps the pointee alive through Call and frees it
  // afterwards, and the server may write through the pointer.
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | type;
  V_BYREF(&v) = value;
  return v;
}
// Overloads choose the VT_ tag from the pointer type, so Ref(&some_short) is tagged VT_I2 and
// Ref(&some_long) is tagged VT_I4.
VARIANT Ref(BSTR* value) { return Ref(VT_BSTR, value); }
VARIANT Ref(short* value) { return Ref(VT_I2, value); }
VARIANT Ref(LONG* value) { return Ref(VT_I4, value); }
// VARIANT_BOOL is a short: Booleans need a name of their own.
VARIANT RefBool(VARIANT_BOOL* value) { return Ref(VT_BOOL, value); }

// Owns the VARIANT that Invoke fills and clears it on destruction. Copying is deleted so the value
// is never cleared twice.
struct Result {
  // Starts as E_FAIL, so a Result that never reached Invoke reads as a failure.
  HRESULT hr = E_FAIL;
  VARIANT value;
  Result() { VariantInit(&value); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { VariantClear(&value); }
  std::wstring text() const {
    // Uses SysStringLen, so embedded nulls are kept. Any non-string answer gives "<no string>",
    // which no expected text equals.
    return V_VT(&value) == VT_BSTR ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : L"<no string>";
  }
};

// An object of a registered class, called only through IDispatch::Invoke.
class LateBound {
 public:
  explicit LateBound(const CLSID& clsid) {
    // In-process only, asking for IID_IDispatch. EXPECT is used because a constructor cannot
    // ASSERT, so callers test operator bool before use.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d_));
    EXPECT_EQ(hr, S_OK) << "is the server registered?";
  }
  LateBound(const LateBound&) = delete;
  LateBound& operator=(const LateBound&) = delete;
  ~LateBound() {
    if (d_ != nullptr) d_->Release();
  }
  IDispatch* get() const { return d_; }
  explicit operator bool() const { return d_ != nullptr; }

  // Arguments in parameter order.
  void Call(DISPID id, std::vector<VARIANT> args, Result& result) const {
    // DISPPARAMS holds arguments last-first. For example, {Ref(&cmd), Ref(&answer)} becomes
    // rgvarg[0] = answer and rgvarg[1] = cmd.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No named arguments, so cNamedArgs is 0 and rgdispidNamedArgs is null, as a plain
    // DISPATCH_METHOD call needs.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO excepinfo{};
    UINT arg_err = 0;
    result.hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.value, &excepinfo,
                           &arg_err);
    // The EXCEPINFO is zero-initialised, so these frees are no-ops when Invoke filled nothing in.
    SysFreeString(excepinfo.bstrSource);
    SysFreeString(excepinfo.bstrDescription);
    SysFreeString(excepinfo.bstrHelpFile);
  }

 private:
  IDispatch* d_ = nullptr;
};

// Each test checks its own objects: when nothing of the server lived as it started, nothing
// lives when it ends (whatever ran before it, in whatever order).
class OwnObjects : public ::testing::Test {
 public:
  // Built from kClsidIO in string form, before any apartment exists.
  OwnObjects() : server_(L"{1A1695A1-254E-4A45-A28C-533148EBCEF5}") {}

 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.loaded()) << "is Zuv_WM_DLL.dll registered?";
    // S_OK means no object of the server lives yet. Only in that case can this test's own
    // leftovers be told apart at TearDown.
    none_before_ = server_.CanUnloadNow() == S_OK;
  }
  void TearDown() override {
    if (none_before_) {
      // Skipped when objects already lived at SetUp: then S_FALSE here says nothing about this
      // test.
      EXPECT_EQ(server_.CanUnloadNow(), S_OK) << "an object of this test still lives";
    }
  }
  const Server& server() const { return server_; }

 private:
  Server server_;
  bool none_before_ = false;
};

class Apartment : public OwnObjects {
 protected:
  void SetUp() override {
    OwnObjects::SetUp();
    // Runs after the server check. The check in TearDown runs before CoUninitialize, while the
    // apartment still exists.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    initialized_ = true;
  }
  void TearDown() override {
    OwnObjects::TearDown();
    // initialized_ keeps CoUninitialize balanced with a CoInitializeEx that actually ran.
    if (initialized_) CoUninitialize();
  }

 private:
  bool initialized_ = false;
};

// The call succeeded and returned a number or Boolean of type vt holding wanted.
::testing::AssertionResult Holds(const Result& r, VARTYPE vt, long long wanted) {
  if (r.hr != S_OK) return ::testing::AssertionFailure() << "failed with 0x" << std::hex << r.hr;
  if (V_VT(&r.value) != vt) return ::testing::AssertionFailure() << "result of type " << V_VT(&r.value);
  // Reads the union member that matches vt: V_I4 for VT_I4, V_I2 for VT_I2, and V_BOOL otherwise.
  // Since VARIANT_TRUE is -1, Holds(r, VT_BOOL, VARIANT_TRUE) compares against -1.
  long long got = vt == VT_I4 ? V_I4(&r.value) : vt == VT_I2 ? V_I2(&r.value) : V_BOOL(&r.value);
  if (got != wanted) return ::testing::AssertionFailure() << "result " << got << ", expected " << wanted;
  return ::testing::AssertionSuccess();
}

// ---- Identity and type library ---------------------------------------------------------------

using ZuvWmDllRegistration = Apartment;

TEST_F(ZuvWmDllRegistration, ProgIdsNameTheDocumentedClasses) {
  CLSID clsid{};
  // The ProgIDs must resolve through the registry to the CLSIDs in use.
  ASSERT_EQ(CLSIDFromProgID(L"Zuv_WM_DLL.Class_ComSetting", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidComSetting));
  ASSERT_EQ(CLSIDFromProgID(L"Zuv_WM_DLL.Class_IO", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidIO));

  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &lib), S_OK) << "type library registered";
  BSTR name = nullptr;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Zuv_WM_DLL");
  SysFreeString(name);
  lib->Release();
}

// Parameter 0 selects Class_ComSetting with its table; parameter 1 selects Class_IO.
class ZuvWmDllTypeInfo : public Apartment, public ::testing::WithParamInterface<int> {};

TEST_P(ZuvWmDllTypeInfo, EveryMemberHasItsIdentifierAndReferenceParameters) {
  const bool settings = GetParam() == 0;
  const auto& members = settings ? kComSettingMembers : kIOMembers;
  LateBound object(settings ? kClsidComSetting : kClsidIO);
  ASSERT_TRUE(object);
  IUnknown* typed = nullptr;
  // Proves the object answers the dual interface's IID. Only the result matters, so the reference
  // is dropped at once.
  ASSERT_EQ(object.get()->QueryInterface(settings ? kIidComSetting : kIidIO, reinterpret_cast<void**>(&typed)), S_OK);
  typed->Release();

  // The vtable view of the dual interface carries the parameters as declared.
  ITypeInfo* dispatch_info = nullptr;
  ASSERT_EQ(object.get()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dispatch_info), S_OK);
  HREFTYPE vtable_ref = 0;
  ITypeInfo* info = nullptr;
  // Index -1 on a dispatch type info returns the vtable interface only for a dual interface;
  // otherwise the call fails.
  ASSERT_EQ(dispatch_info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable_ref), S_OK) << "a dual interface";
  ASSERT_EQ(dispatch_info->GetRefTypeInfo(vtable_ref, &info), S_OK);
  dispatch_info->Release();
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualIID(attr->guid, settings ? kIidComSetting : kIidIO));
  // cFuncs of the vtable type info counts only the interface's own functions, not those inherited
  // from IDispatch, so it must equal the table size.
  EXPECT_EQ(attr->cFuncs, members.size()) << "no member more or less than documented";
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);

  for (WORD i = 0; i < count; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
    BSTR func_name = nullptr;
    UINT names = 0;
    ASSERT_EQ(info->GetNames(func->memid, &func_name, 1, &names), S_OK);
    const MemberSpec* row = nullptr;
    for (const MemberSpec& candidate : members) {
      if (std::wstring(candidate.name) == func_name) row = &candidate;
    }
    SysFreeString(func_name);
    ASSERT_NE(row, nullptr) << "member " << i << " is not in the table";
    const MemberSpec& m = *row;
    // Late-bound callers reach it by name at the same identifier.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(m.name);
    // The object's own name lookup must give the same memid as the type info. This is what a
    // late-bound client relies on.
    ASSERT_EQ(object.get()->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << m.name;
    EXPECT_EQ(id, func->memid) << m.name;
    EXPECT_EQ(func->invkind, INVOKE_FUNC) << m.name;
    const size_t results = m.result == VT_EMPTY ? 0 : 1;
    // A result counts as one extra parameter. For example, SetDeviceDefaults has {S} and N, so
    // cParams is 1, while GetComPort has {} and I, so cParams is 1 with that one parameter being
    // the retval.
    ASSERT_EQ(static_cast<size_t>(func->cParams), m.params.size() + results) << m.name;
    for (size_t p = 0; p < static_cast<size_t>(func->cParams); ++p) {
      const ELEMDESC& e = func->lprgelemdescParam[p];
      const bool is_result = p == m.params.size();
      // Every parameter, inputs included, is declared as a pointer.
      ASSERT_EQ(e.tdesc.vt, VT_PTR) << m.name << " parameter " << p << " is by reference";
      EXPECT_EQ(e.tdesc.lptdesc->vt, is_result ? m.result : m.params[p]) << m.name << " parameter " << p;
      // Only the in, out and retval bits are compared; other flags such as optional or default are
      // ignored.
      const USHORT flags = e.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
      EXPECT_EQ(flags, is_result ? PARAMFLAG_FOUT | PARAMFLAG_FRETVAL : PARAMFLAG_FIN | PARAMFLAG_FOUT)
          << m.name << " parameter " << p;
    }
    info->ReleaseFuncDesc(func);
  }
  info->Release();
}

INSTANTIATE_TEST_SUITE_P(BothClasses, ZuvWmDllTypeInfo, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == 0 ? "Class_ComSetting" : "Class_IO");
                         });

// ---- Members reached by identifier ----------------------------------------------------------

using ZuvWmDllComSetting = Apartment;

TEST_F(ZuvWmDllComSetting, SettersAndGettersMeetThroughTheirIdentifiers) {
  LateBound cs(kClsidComSetting);
  ASSERT_TRUE(cs);
  Result r;
  Bstr folder(L"C:\\data");
  BSTR dir = folder.get();
  // Called first, so the getters below read values written over the defaults. GetComPort then
  // reads the default port, 1.
  cs.Call(comsetting_dispid::kSetDeviceDefaults, {Ref(&dir)}, r);
  ASSERT_EQ(r.hr, S_OK);

  struct Pair {
    DISPID set, get;
    VARTYPE type;
    LONG value;  // a number for each pair, distinct so that a crossed wire shows
  };
  // The baud rate travels as VT_I4; data and stop bits travel as VT_I2. Each value differs from
  // the others.
  const Pair numbers[] = {{comsetting_dispid::kSetComBaudRate, comsetting_dispid::kGetComBaudRate, VT_I4, 4800}, {comsetting_dispid::kSetComDataBit, comsetting_dispid::kGetComDataBit, VT_I2, 5},
                          {comsetting_dispid::kSetComStopBit, comsetting_dispid::kGetComStopBit, VT_I2, 2}};
  for (const Pair& p : numbers) {
    // Both widths are prepared, but only the one matching p.type is referenced, chosen through the
    // Ref overloads.
    short small = static_cast<short>(p.value);
    LONG big = p.value;
    Result set;
    cs.Call(p.set, {p.type == VT_I2 ? Ref(&small) : Ref(&big)}, set);
    EXPECT_EQ(set.hr, S_OK);
    Result got;
    cs.Call(p.get, {}, got);
    ASSERT_EQ(got.hr, S_OK);
    ASSERT_EQ(V_VT(&got.value), p.type) << std::hex << p.get;
    EXPECT_EQ(p.type == VT_I2 ? V_I2(&got.value) : V_I4(&got.value), p.value) << std::hex << p.get;
  }
  Result port;
  cs.Call(comsetting_dispid::kGetComPort, {}, port);  // after the defaults
  EXPECT_TRUE(Holds(port, VT_I2, 1));

  // Parity text passes in and out in the ANSI code page: è and the euro sign survive, a
  // character the code page lacks becomes "?".
  Bstr parity(L"\u00E8\u20AC\u03A9");
  BSTR parity_arg = parity.get();
  Result set_parity;
  cs.Call(comsetting_dispid::kSetComParity, {Ref(&parity_arg)}, set_parity);
  EXPECT_EQ(set_parity.hr, S_OK);
  Result got_parity;
  cs.Call(comsetting_dispid::kGetComParity, {}, got_parity);
  EXPECT_EQ(got_parity.text(), L"\u00E8\u20AC?");

  Result version, type, code, matr;
  // The texts themselves are pinned once, by the script test (zuv_wm_dll_test.vbs): here the
  // version names the type, as the library's identity does.
  cs.Call(comsetting_dispid::kGetDeviceVersion, {}, version);
  cs.Call(comsetting_dispid::kGetDeviceType, {}, type);
  ASSERT_EQ(V_VT(&type.value), VT_BSTR);
  EXPECT_FALSE(type.text().empty());
  // rfind with position 0 tests for a prefix. For example, a type "X" requires the version to
  // start with Zuv_WM_DLL versione "X" - Rel.: .
  EXPECT_EQ(version.text().rfind(L"Zuv_WM_DLL versione \"" + type.text() + L"\" - Rel.: ", 0), 0u) << version.text();
  cs.Call(comsetting_dispid::kGetDeviceCode, {}, code);
  EXPECT_TRUE(Holds(code, VT_I2, 3));
  cs.Call(comsetting_dispid::kGetEcrMatr, {}, matr);
  EXPECT_EQ(matr.text(), L"");
}

TEST_F(ZuvWmDllComSetting, BooleanSettersAnswerTrue) {
  LateBound cs(kClsidComSetting);
  ASSERT_TRUE(cs);
  Bstr path(L"C:\\data\\file.txt");
  // Steps through identifiers one by one, so it reaches exactly the path setters only while their
  // identifiers stay consecutive in dispids.h.
  for (DISPID id = comsetting_dispid::kSetLauncherDirPath; id <= comsetting_dispid::kSetArticlesDataFilePath; ++id) {  // the thirteen path setters
    // Taken afresh on each pass, because the by-reference call may write back into arg.
    BSTR arg = path.get();
    Result r;
    cs.Call(id, {Ref(&arg)}, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_TRUE)) << std::hex << id;
  }
  // VARIANT_FALSE is passed in, yet VARIANT_TRUE is still the expected answer.
  VARIANT_BOOL flag = VARIANT_FALSE;
  Result usb;
  cs.Call(comsetting_dispid::kSetClientUSBActive, {RefBool(&flag)}, usb);
  EXPECT_TRUE(Holds(usb, VT_BOOL, VARIANT_TRUE));
  for (DISPID id : {comsetting_dispid::kSetShowDataInEuroCent, comsetting_dispid::kSetEliminaCheckDigit}) {  // the two that answer with a VARIANT
    Result r;
    cs.Call(id, {RefBool(&flag)}, r);
    // Holds also checks that the VARIANT result holds the type VT_BOOL.
    EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_TRUE)) << std::hex << id;
  }
  Bstr text(L"ECR");
  BSTR text_arg = text.get();
  Result ecr_type, ecr_model;
  cs.Call(comsetting_dispid::kSetEcrType, {Ref(&text_arg)}, ecr_type);
  EXPECT_EQ(ecr_type.hr, S_OK);
  cs.Call(comsetting_dispid::kSetEcrModel, {Ref(&text_arg)}, ecr_model);
  EXPECT_EQ(ecr_model.hr, S_OK);
}

class ZuvWmDllIO : public Apartment {
 protected:
  // Narrow path of a file inside this test's temporary folder.
  std::string Path(const char* name) const { return (folder_.path() / name).string(); }

  TempFolder folder_;
};

TEST_F(ZuvWmDllIO, MembersAnswerThroughTheirIdentifiers) {
  LateBound io(kClsidIO);
  ASSERT_TRUE(io);
  Result open, status, matr;
  io.Call(io_dispid::kIsPortOpen, {}, open);
  // No OpenDevice came first, so the port reads closed, the status is -1, and the serial is empty.
  EXPECT_TRUE(Holds(open, VT_BOOL, VARIANT_FALSE));
  io.Call(io_dispid::kGetDeviceStatus, {}, status);  // without an open port
  EXPECT_TRUE(Holds(status, VT_I2, -1));
  io.Call(io_dispid::kReadDeviceMatr, {}, matr);
  EXPECT_EQ(matr.text(), L"");

  // DoDeviceGenericCommand writes its answer into the second argument.
  Bstr command(L"STATO");
  BSTR cmd = command.get();
  // Starts as "old", so an empty string afterwards shows the server wrote into the second
  // argument. The test frees whatever string the call leaves there.
  BSTR answer = SysAllocString(L"old");
  Result generic;
  io.Call(io_dispid::kDoDeviceGenericCommand, {Ref(&cmd), Ref(&answer)}, generic);
  EXPECT_TRUE(Holds(generic, VT_BOOL, VARIANT_FALSE));
  EXPECT_EQ(SysStringLen(answer), 0u);
  SysFreeString(answer);

  // Only the department conversion turns this file into a record; the members next to it in
  // the interface (articles, internal PLUs, the load conversion) find nothing of theirs.
  {
    // Scoped so the stream is flushed and closed before the server reads the file.
    std::ofstream in(Path("dump.txt"), std::ios::binary);
    in << "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n";
  }
  Bstr input(zuv::com::Widen(Path("dump.txt")).c_str());
  Bstr output(zuv::com::Widen(Path("out.txt")).c_str());
  Bstr reparti(L"REPARTI");
  // Append is off, so the department conversion, which runs last, leaves only its own record in
  // out.txt.
  VARIANT_BOOL append = VARIANT_FALSE;
  struct Conversion {
    DISPID id;
    VARIANT_BOOL converted;
  };
  for (Conversion c : {Conversion{io_dispid::kDo_SL_DumpArticles_Conversion, VARIANT_FALSE}, Conversion{io_dispid::kDo_SL_InternalPlu_Conversion, VARIANT_FALSE},
                       Conversion{io_dispid::kDo_SL_DumpDepartments_Conversion, VARIANT_TRUE}}) {
    // New by-reference copies on each pass, because an earlier call may have written into them.
    BSTR in = input.get();
    BSTR out = output.get();
    Result r;
    io.Call(c.id, {Ref(&in), Ref(&out), RefBool(&append)}, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, c.converted)) << std::hex << c.id;
  }
  std::ifstream converted(Path("out.txt"), std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(converted)), {});
  // For example, the input's comma decimals 12,000 and 45,60 come out as Q12.000 and V4560.
  EXPECT_EQ(line, "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n");

  // The members with no action in this edition answer false.
  BSTR text = input.get();
  // One BSTR and one flag are shared by every call below through their addresses.
  VARIANT_BOOL flag = VARIANT_TRUE;
  struct NoAction {
    DISPID id;
    std::vector<VARIANT> args;
  };
  // The argument vectors borrow text and flag, which outlive the loop that calls with them.
  const NoAction no_action[] = {
      {io_dispid::kGetDeviceOperatorsFile, {RefBool(&flag)}},
      {io_dispid::kGetDeviceAllData, {RefBool(&flag), RefBool(&flag), RefBool(&flag)}},
      {io_dispid::kSetDeviceRegKey, {}},
      {io_dispid::kDo_VOLA_LoadArticles_Conversion, {Ref(&text), Ref(&text), RefBool(&flag)}},
      {io_dispid::kDo_VOLA_DumpPeriodArticles_Conversion, {Ref(&text), Ref(&text), RefBool(&flag)}},
      {io_dispid::kReceiveGenericFileFromEcr, {Ref(&text), RefBool(&flag)}},
      {io_dispid::kDownloadPeriodicArticlesFileFromEcr, {Ref(&text), RefBool(&flag)}},
      {io_dispid::kResetAllArticlesFile, {Ref(&text)}},
  };
  for (const NoAction& n : no_action) {
    Result r;
    io.Call(n.id, n.args, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_FALSE)) << std::hex << n.id;
  }
}

TEST_F(ZuvWmDllIO, ScriptStyleReferencesReceiveTheAnswer) {
  LateBound io(kClsidIO);
  ASSERT_TRUE(io);
  VARIANT command;
  VariantInit(&command);
  V_VT(&command) = VT_BSTR;
  V_BSTR(&command) = SysAllocString(L"STATO");
  VARIANT answer;  // a script variable holding a number
  VariantInit(&answer);
  V_VT(&answer) = VT_I2;
  V_I2(&answer) = 12;
  Result r;
  // A script passes references to whole VARIANTs rather than to typed values. The server must
  // write a string into a reference that held VT_I2 12.
  io.Call(io_dispid::kDoDeviceGenericCommand, {Ref(VT_VARIANT, &command), Ref(VT_VARIANT, &answer)}, r);
  EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_FALSE));
  ASSERT_EQ(V_VT(&answer), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(&answer)), 0u);
  // Frees the string the server put into answer, along with the command.
  VariantClear(&command);
  VariantClear(&answer);
}

// ---- The interface methods called directly, as an early-bound client calls them -------------

template <class Interface>
class EarlyBound {
 public:
  EarlyBound(const CLSID& clsid, const IID& iid) {
    // Asks for the dual interface itself, so calls go straight through the vtable with no Invoke.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p_));
    EXPECT_EQ(hr, S_OK) << "is the server registered?";
  }
  EarlyBound(const EarlyBound&) = delete;
  EarlyBound& operator=(const EarlyBound&) = delete;
  ~EarlyBound() {
    if (p_ != nullptr) p_->Release();
  }
  Interface* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

using ZuvWmDllEarlyBound = Apartment;

TEST_F(ZuvWmDllEarlyBound, SlotsInInterfaceOrderReachTheirMembers) {
  EarlyBound<_Class_ComSetting> cs(kClsidComSetting, kIidComSetting);
  EarlyBound<_Class_IO> io(kClsidIO, kIidIO);
  ASSERT_TRUE(cs && io);
  LONG baud = 4800;
  // Calls by slot. If the header's slot order disagreed with the server's, the call would reach
  // some other member.
  EXPECT_EQ(cs->SetComBaudRate(&baud), S_OK);
  LONG read_baud = 0;
  EXPECT_EQ(cs->GetComBaudRate(&read_baud), S_OK);
  EXPECT_EQ(read_baud, 4800);
  short status = 0;
  EXPECT_EQ(io->GetDeviceStatus(&status), S_OK);  // without an open port
  EXPECT_EQ(status, -1);
  VARIANT in_euro_cent;
  VariantInit(&in_euro_cent);
  VARIANT_BOOL flag = VARIANT_TRUE;
  // The early-bound form of a member that answers with a VARIANT: the flag pointer comes first,
  // then the VARIANT* result.
  EXPECT_EQ(cs->SetShowDataInEuroCent(&flag, &in_euro_cent), S_OK);
  EXPECT_EQ(V_VT(&in_euro_cent), VT_BOOL);
  EXPECT_EQ(V_BOOL(&in_euro_cent), VARIANT_TRUE);
}

// A null argument or result slot fails the call with E_POINTER; a result slot that was given is
// emptied before any argument is read, so the caller never sees a stale answer.
TEST_F(ZuvWmDllEarlyBound, NullPointersFailTheCallAfterTheResultSlotIsEmptied) {
  EarlyBound<_Class_ComSetting> cs(kClsidComSetting, kIidComSetting);
  EarlyBound<_Class_IO> io(kClsidIO, kIidIO);
  ASSERT_TRUE(cs && io);
  Bstr text(L"01012026");
  BSTR t = text.get();
  VARIANT_BOOL flag = VARIANT_TRUE;
  short word = 1;
  VARIANT_BOOL result = VARIANT_TRUE;
  struct Case {
    const char* call;
    std::function<HRESULT()> run;
    bool gives_result;  // passes &result
  };
  const Case cases[] = {
      {"GetComBaudRate(null)", [&] { return cs->GetComBaudRate(nullptr); }, false},
      {"GetComParity(null)", [&] { return cs->GetComParity(nullptr); }, false},
      {"SetComBaudRate(null)", [&] { return cs->SetComBaudRate(nullptr); }, false},
      {"SetEcrType(null)", [&] { return cs->SetEcrType(nullptr); }, false},
      {"SetShowDataInEuroCent(flag, null)", [&] { return cs->SetShowDataInEuroCent(&flag, nullptr); }, false},
      {"SetLauncherDirPath(text, null)", [&] { return cs->SetLauncherDirPath(&t, nullptr); }, false},
      {"SetClientUSBActive(null, result)", [&] { return cs->SetClientUSBActive(nullptr, &result); }, true},
      {"ReadDeviceMatr(null)", [&] { return io->ReadDeviceMatr(nullptr); }, false},
      {"OpenDevice(null, result)", [&] { return io->OpenDevice(nullptr, &result); }, true},
      {"DoDeviceGenericCommand(text, null, result)",
       [&] { return io->DoDeviceGenericCommand(&t, nullptr, &result); }, true},
      {"GetDeviceDGFE_forDatesNumSco(text, text, word, null, result)",
       [&] { return io->GetDeviceDGFE_forDatesNumSco(&t, &t, &word, nullptr, &result); }, true},
  };
  for (const Case& c : cases) {
    // Reset before each case, so a case that never touches result cannot pass on an earlier case's
    // VARIANT_FALSE.
    result = VARIANT_TRUE;
    EXPECT_EQ(c.run(), E_POINTER) << c.call;
    if (c.gives_result) {
      EXPECT_EQ(result, VARIANT_FALSE) << c.call << ": the result slot is emptied first";
    }
  }
}

// ---- Settings per apartment -----------------------------------------------------------------

LONG BaudRate(const LateBound& cs) {
  Result r;
  cs.Call(comsetting_dispid::kGetComBaudRate, {}, r);
  // -999 marks a failed call or a wrong result type. No expected baud rate equals it.
  return r.hr == S_OK && V_VT(&r.value) == VT_I4 ? V_I4(&r.value) : -999;
}

void SetBaudRate(const LateBound& cs, LONG baud) {
  Result r;
  cs.Call(comsetting_dispid::kSetComBaudRate, {Ref(&baud)}, r);
  EXPECT_EQ(r.hr, S_OK);
}

using ZuvWmDllApartments = OwnObjects;

// Based on OwnObjects, not Apartment: each thread enters its own STA, and the main thread needs
// none.
TEST_F(ZuvWmDllApartments, ObjectsOfOneThreadShareSettingsAndThreadsDoNot) {
  std::promise<void> first_set, second_done;
  std::future<void> first_set_seen = first_set.get_future();
  std::future<void> second_done_seen = second_done.get_future();
  // second_initial starts at -1, so an untouched value differs from the expected 0.
  LONG first_own = 0, first_other = 0, first_after = 0, second_initial = -1, second_after = 0;

  std::thread first([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      LateBound a(kClsidComSetting);
      LateBound b(kClsidComSetting);
      if (a && b) {
        SetBaudRate(a, 1200);
        first_own = BaudRate(a);
        first_other = BaudRate(b);
      }
      // Signalled while a and b still live. The second thread's objects are therefore created
      // while this thread's settings exist.
      first_set.set_value();
      // Waits for the second thread to finish, then rereads a to show the other thread's 38400 did
      // not reach it.
      second_done_seen.wait();
      if (a) first_after = BaudRate(a);
    }
    CoUninitialize();
  });
  std::thread second([&] {
    first_set_seen.wait();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      LateBound c(kClsidComSetting);
      if (c) {
        second_initial = BaudRate(c);
        SetBaudRate(c, 38400);
        second_after = BaudRate(c);
      }
    }
    CoUninitialize();
    // Signalled only after CoUninitialize, so the second apartment is gone before the first thread
    // rereads.
    second_done.set_value();
  });
  first.join();
  second.join();

  EXPECT_EQ(first_own, 1200);
  EXPECT_EQ(first_other, 1200) << "a second object of the thread sees the first one's settings";
  EXPECT_EQ(second_initial, 0) << "another thread starts from settings of its own";
  EXPECT_EQ(second_after, 38400);
  EXPECT_EQ(first_after, 1200) << "the other thread's setting did not reach this one";
}

// ---- The register through the control -----------------------------------

// What one client saw of the emulated register behind port 1 (ZUVNOLVA_COM1=emu:).
struct RegisterVisit {
  // E_FAIL and -99 mark values a visit never reached.
  HRESULT init = E_FAIL;
  bool opened = false, closed = false;
  short status = -99;
  std::wstring serial;
};

RegisterVisit VisitRegister(const std::wstring& folder) {
  RegisterVisit visit;
  visit.init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    // Scoped so that both objects are released before CoUninitialize.
    LateBound cs(kClsidComSetting), io(kClsidIO);
    if (cs && io) {
      Result r;
      Bstr path(folder.c_str());
      BSTR dir = path.get();
      // Points the settings at folder before the port is opened.
      cs.Call(comsetting_dispid::kSetDeviceDefaults, {Ref(&dir)}, r);
      short port = 1;
      Result opened, status, serial, closed;
      io.Call(io_dispid::kOpenDevice, {Ref(&port)}, opened);
      io.Call(io_dispid::kGetDeviceStatus, {}, status);  // through the thread's CorvixCtl1
      io.Call(io_dispid::kReadDeviceMatr, {}, serial);
      io.Call(io_dispid::kCloseDevice, {}, closed);
      visit.opened = opened.hr == S_OK && V_VT(&opened.value) == VT_BOOL && V_BOOL(&opened.value) == VARIANT_TRUE;
      if (status.hr == S_OK && V_VT(&status.value) == VT_I2) visit.status = V_I2(&status.value);
      visit.serial = serial.text();
      visit.closed = closed.hr == S_OK && V_VT(&closed.value) == VT_BOOL && V_BOOL(&closed.value) == VARIANT_TRUE;
    }
  }
  // S_FALSE also counts as success and also needs a balancing CoUninitialize.
  if (SUCCEEDED(visit.init)) CoUninitialize();
  return visit;
}

// A client reaches the register, its status coming through a CorvixCtl the library created
// from the registered Corvix.ocx; when the client lets its last driver object go, the host
// window goes with its line and its control (no object of the library is left alive), and
// the next visit starts afresh.
using ZuvWmDllRegister = OwnObjects;

TEST_F(ZuvWmDllRegister, AVisitReachesTheRegisterThroughTheControlAndLeavesNothingBehind) {
  TempFolder folder;
  // Two visits in the same folder. The second succeeds only if the first left nothing that blocks
  // a fresh start.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RegisterVisit visit = VisitRegister(folder.path().wstring());
    ASSERT_TRUE(SUCCEEDED(visit.init));
    EXPECT_TRUE(visit.opened);
    EXPECT_EQ(visit.status, 0);
    EXPECT_EQ(visit.serial, L"99QTN012");
    EXPECT_TRUE(visit.closed);
    // Checked after each visit's apartment has ended, not only at TearDown.
    EXPECT_EQ(server().CanUnloadNow(), S_OK) << "nothing of the visit lives on";
  }
}

// ---- Server lifetime ----------------------------------------------------------------------

using ZuvWmDllServer = Apartment;

TEST_F(ZuvWmDllServer, CanUnloadOnlyWhenNoObjectLives) {
  // Whatever state held before, it must come back once the object is released.
  const HRESULT before = server().CanUnloadNow();
  IClassFactory* factory = nullptr;
  // Bypasses CoCreateInstance and goes straight to the server's class object.
  ASSERT_EQ(server().GetClassObject(kClsidIO, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IDispatch* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  EXPECT_EQ(server().CanUnloadNow(), S_FALSE);
  object->Release();
  EXPECT_EQ(server().CanUnloadNow(), before);
  void* none = nullptr;
  // kIidIO is an interface identity, not a class the server exposes, so no class object is given.
  EXPECT_EQ(server().GetClassObject(kIidIO, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
