// Zuv_WM_DLL through the registry as a late-bound C++ client sees it: every member at its
// fixed dispatch identifier with by-reference parameters, the members reached by identifier,
// and the settings shared by the objects of one apartment only.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "com/toolkit/text.h"

namespace {

using zuv::com::Bstr;

// The identities documented in docs/com.md.
const GUID kLibid = {0x9BB788BD, 0x5B95, 0x45DE, {0xBF, 0x46, 0x6C, 0x2C, 0x27, 0x26, 0xE6, 0xC9}};
const CLSID kClsidComSetting = {0x45DA685C, 0xD284, 0x4289, {0xB9, 0x5A, 0xF6, 0x21, 0xAB, 0xFE, 0xDD, 0x60}};
const IID kIidComSetting = {0x681F588A, 0xCF59, 0x45D8, {0x82, 0x6A, 0xAC, 0x05, 0xC8, 0x2E, 0xC9, 0x46}};
const CLSID kClsidIO = {0x1A1695A1, 0x254E, 0x4A45, {0xA2, 0x8C, 0x53, 0x31, 0x48, 0xEB, 0xCE, 0xF5}};
const IID kIidIO = {0x537310BC, 0x886E, 0x436F, {0xAB, 0xC0, 0x96, 0x6E, 0xEB, 0x40, 0x29, 0x1E}};

// One member: name, identifier, the types its by-reference parameters point to, and the
// type of its result (VT_EMPTY: none).
struct MemberSpec {
  const wchar_t* name;
  DISPID id;
  std::vector<VARTYPE> params;
  VARTYPE result;
};

constexpr VARTYPE S = VT_BSTR, B = VT_BOOL, I = VT_I2, L = VT_I4, V = VT_VARIANT, N = VT_EMPTY;

const std::vector<MemberSpec> kComSettingMembers = {
    {L"GetComPort", 0x60030000, {}, I},
    {L"SetEcrType", 0x60030001, {S}, N},
    {L"SetEcrModel", 0x60030002, {S}, N},
    {L"SetComBaudRate", 0x60030003, {L}, N},
    {L"GetComBaudRate", 0x60030004, {}, L},
    {L"SetComParity", 0x60030005, {S}, N},
    {L"GetComParity", 0x60030006, {}, S},
    {L"SetComDataBit", 0x60030007, {I}, N},
    {L"GetComDataBit", 0x60030008, {}, I},
    {L"SetComStopBit", 0x60030009, {I}, N},
    {L"GetComStopBit", 0x6003000A, {}, I},
    {L"SetLauncherDirPath", 0x6003000B, {S}, B},
    {L"SetInputFilePath", 0x6003000C, {S}, B},
    {L"SetOutputFilePath", 0x6003000D, {S}, B},
    {L"SetErrorFilePath", 0x6003000E, {S}, B},
    {L"SetLogFilePath", 0x6003000F, {S}, B},
    {L"SetAzzFiscFilePath", 0x60030010, {S}, B},
    {L"SetDepartmentsFilePath", 0x60030011, {S}, B},
    {L"SetVatsFilePath", 0x60030012, {S}, B},
    {L"SetPluFilePath", 0x60030013, {S}, B},
    {L"SetPaymentsFilePath", 0x60030014, {S}, B},
    {L"SetOperatorsFilePath", 0x60030015, {S}, B},
    {L"SetFiscalDataFilePath", 0x60030016, {S}, B},
    {L"SetArticlesDataFilePath", 0x60030017, {S}, B},
    {L"SetClientUSBActive", 0x60030018, {B}, B},
    {L"SetShowDataInEuroCent", 0x60030019, {B}, V},
    {L"SetEliminaCheckDigit", 0x6003001A, {B}, V},
    {L"GetDeviceVersion", 0x6003001B, {}, S},
    {L"GetDeviceType", 0x6003001C, {}, S},
    {L"GetDeviceCode", 0x6003001D, {}, I},
    {L"GetEcrMatr", 0x6003001E, {}, S},
    {L"SetDeviceDefaults", 0x6003001F, {S}, N},
};

const std::vector<MemberSpec> kIOMembers = {
    {L"OpenDevice", 0x60030000, {I}, B},
    {L"CloseDevice", 0x60030001, {}, B},
    {L"ReadDeviceMatr", 0x60030002, {}, S},
    {L"IsPortOpen", 0x60030003, {}, B},
    {L"GetDeviceStatus", 0x60030004, {}, I},
    {L"GetDeviceDGFE_forDates", 0x60030005, {S, S}, B},
    {L"GetDeviceDGFE_forDatesNumSco", 0x60030006, {S, S, I, I}, B},
    {L"GetDeviceFiscalData", 0x60030007, {B}, B},
    {L"DoDeviceFiscalReport", 0x60030008, {}, B},
    {L"DoDeviceReadFiscalReport", 0x60030009, {B}, B},
    {L"DoDeviceClearFileReparti", 0x6003000A, {B}, B},
    {L"DoDeviceGenericCommand", 0x6003000B, {S, S}, B},
    {L"GetDeviceDepartmentFile", 0x6003000C, {B}, B},
    {L"GetDeviceVATFile", 0x6003000D, {B}, B},
    {L"GetDevicePluFile", 0x6003000E, {B}, B},
    {L"GetDevicePaymentsFile", 0x6003000F, {B}, B},
    {L"GetDeviceOperatorsFile", 0x60030010, {B}, B},
    {L"GetDeviceAllData", 0x60030011, {B, B, B}, B},
    {L"SetDeviceRegKey", 0x60030012, {}, B},
    {L"TransmitArticlesFileToEcr", 0x60030013, {S, S, B}, B},
    {L"TransmitGenericFileToEcr", 0x60030014, {S, S}, B},
    {L"DownloadArticlesFileFromEcr", 0x60030015, {S, B}, B},
    {L"Do_SL_LoadArticles_Conversion", 0x60030016, {S, S, B}, B},
    {L"Do_SL_LoadGeneric_Conversion", 0x60030017, {S, S, S, B}, B},
    {L"Do_SL_DumpArticles_Conversion", 0x60030018, {S, S, B}, B},
    {L"Do_SL_DumpDepartments_Conversion", 0x60030019, {S, S, B}, B},
    {L"Do_SL_InternalPlu_Conversion", 0x6003001A, {S, S, B}, B},
    {L"Do_VOLA_LoadArticles_Conversion", 0x6003001B, {S, S, B}, B},
    {L"Do_VOLA_DumpPeriodArticles_Conversion", 0x6003001C, {S, S, B}, B},
    {L"ReceiveGenericFileFromEcr", 0x6003001D, {S, B}, B},
    {L"DownloadPeriodicArticlesFileFromEcr", 0x6003001E, {S, B}, B},
    {L"ResetAllArticlesFile", 0x6003001F, {S}, B},
};

// A typed reference, as a C++ client passes a by-reference argument.
VARIANT Ref(VARTYPE type, void* value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | type;
  V_BYREF(&v) = value;
  return v;
}
VARIANT Ref(BSTR* value) { return Ref(VT_BSTR, value); }
VARIANT Ref(short* value) { return Ref(VT_I2, value); }
VARIANT Ref(LONG* value) { return Ref(VT_I4, value); }
// VARIANT_BOOL is a short: Booleans need a name of their own.
VARIANT RefBool(VARIANT_BOOL* value) { return Ref(VT_BOOL, value); }

struct Result {
  HRESULT hr = E_FAIL;
  VARIANT value;
  Result() { VariantInit(&value); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { VariantClear(&value); }
  std::wstring text() const {
    return V_VT(&value) == VT_BSTR ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : L"<no string>";
  }
};

// An object of a registered class, called only through IDispatch::Invoke.
class LateBound {
 public:
  explicit LateBound(const CLSID& clsid) {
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
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO excepinfo{};
    UINT arg_err = 0;
    result.hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.value, &excepinfo,
                           &arg_err);
    SysFreeString(excepinfo.bstrSource);
    SysFreeString(excepinfo.bstrDescription);
    SysFreeString(excepinfo.bstrHelpFile);
  }

 private:
  IDispatch* d_ = nullptr;
};

class Apartment : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

// The call succeeded and returned a number or Boolean of type vt holding wanted.
::testing::AssertionResult Holds(const Result& r, VARTYPE vt, long long wanted) {
  if (r.hr != S_OK) return ::testing::AssertionFailure() << "failed with 0x" << std::hex << r.hr;
  if (V_VT(&r.value) != vt) return ::testing::AssertionFailure() << "result of type " << V_VT(&r.value);
  long long got = vt == VT_I4 ? V_I4(&r.value) : vt == VT_I2 ? V_I2(&r.value) : V_BOOL(&r.value);
  if (got != wanted) return ::testing::AssertionFailure() << "result " << got << ", expected " << wanted;
  return ::testing::AssertionSuccess();
}

// ---- Identity and type library ---------------------------------------------------------------

using ZuvWmDllRegistration = Apartment;

TEST_F(ZuvWmDllRegistration, ProgIdsNameTheDocumentedClasses) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Zuv_WM_DLL.Class_ComSetting", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidComSetting));
  ASSERT_EQ(CLSIDFromProgID(L"Zuv_WM_DLL.Class_IO", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidIO));

  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, &lib), S_OK) << "type library registered";
  BSTR name = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Zuv_WM_DLL");
  SysFreeString(name);
  lib->Release();
}

class ZuvWmDllTypeInfo : public Apartment, public ::testing::WithParamInterface<int> {};

TEST_P(ZuvWmDllTypeInfo, EveryMemberHasItsIdentifierAndReferenceParameters) {
  const bool settings = GetParam() == 0;
  const auto& members = settings ? kComSettingMembers : kIOMembers;
  LateBound object(settings ? kClsidComSetting : kClsidIO);
  ASSERT_TRUE(object);
  IUnknown* typed = nullptr;
  ASSERT_EQ(object.get()->QueryInterface(settings ? kIidComSetting : kIidIO, reinterpret_cast<void**>(&typed)), S_OK);
  typed->Release();

  // The vtable view of the dual interface carries the parameters as declared.
  ITypeInfo* dispatch_info = nullptr;
  ASSERT_EQ(object.get()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dispatch_info), S_OK);
  HREFTYPE vtable_ref = 0;
  ITypeInfo* info = nullptr;
  ASSERT_EQ(dispatch_info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable_ref), S_OK) << "a dual interface";
  ASSERT_EQ(dispatch_info->GetRefTypeInfo(vtable_ref, &info), S_OK);
  dispatch_info->Release();
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualIID(attr->guid, settings ? kIidComSetting : kIidIO));
  EXPECT_EQ(attr->cFuncs, members.size()) << "no member more or less than documented";
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);

  for (const MemberSpec& m : members) {
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(m.name);
    ASSERT_EQ(object.get()->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << m.name;
    EXPECT_EQ(id, m.id) << m.name;
  }
  for (WORD i = 0; i < count; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
    const MemberSpec& m = members[i];  // declaration order is identifier order
    EXPECT_EQ(func->memid, m.id) << m.name;
    EXPECT_EQ(func->invkind, INVOKE_FUNC) << m.name;
    const size_t results = m.result == VT_EMPTY ? 0 : 1;
    ASSERT_EQ(static_cast<size_t>(func->cParams), m.params.size() + results) << m.name;
    for (size_t p = 0; p < static_cast<size_t>(func->cParams); ++p) {
      const ELEMDESC& e = func->lprgelemdescParam[p];
      const bool is_result = p == m.params.size();
      ASSERT_EQ(e.tdesc.vt, VT_PTR) << m.name << " parameter " << p << " is by reference";
      EXPECT_EQ(e.tdesc.lptdesc->vt, is_result ? m.result : m.params[p]) << m.name << " parameter " << p;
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
  cs.Call(0x6003001F, {Ref(&dir)}, r);  // SetDeviceDefaults
  ASSERT_EQ(r.hr, S_OK);

  struct Pair {
    DISPID set, get;
    VARTYPE type;
    LONG value;  // a number for each pair, distinct so that a crossed wire shows
  };
  const Pair numbers[] = {{0x60030003, 0x60030004, VT_I4, 4800}, {0x60030007, 0x60030008, VT_I2, 5},
                          {0x60030009, 0x6003000A, VT_I2, 2}};
  for (const Pair& p : numbers) {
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
  cs.Call(0x60030000, {}, port);  // GetComPort after the defaults
  EXPECT_TRUE(Holds(port, VT_I2, 1));

  // Parity text passes in and out in the ANSI code page: è and the euro sign survive, a
  // character the code page lacks becomes "?".
  Bstr parity(L"\u00E8\u20AC\u03A9");
  BSTR parity_arg = parity.get();
  Result set_parity;
  cs.Call(0x60030005, {Ref(&parity_arg)}, set_parity);
  EXPECT_EQ(set_parity.hr, S_OK);
  Result got_parity;
  cs.Call(0x60030006, {}, got_parity);
  EXPECT_EQ(got_parity.text(), L"\u00E8\u20AC?");

  Result version, type, code, matr;
  cs.Call(0x6003001B, {}, version);
  EXPECT_EQ(version.text(), L"Zuv_WM_DLL versione \"Varnholt Quentra\" - Rel.: 1.0.0.2");
  cs.Call(0x6003001C, {}, type);
  EXPECT_EQ(type.text(), L"Varnholt Quentra");
  cs.Call(0x6003001D, {}, code);
  EXPECT_TRUE(Holds(code, VT_I2, 3));
  cs.Call(0x6003001E, {}, matr);
  EXPECT_EQ(matr.text(), L"");
}

TEST_F(ZuvWmDllComSetting, BooleanSettersAnswerTrue) {
  LateBound cs(kClsidComSetting);
  ASSERT_TRUE(cs);
  Bstr path(L"C:\\data\\file.txt");
  for (DISPID id = 0x6003000B; id <= 0x60030017; ++id) {  // the thirteen path setters
    BSTR arg = path.get();
    Result r;
    cs.Call(id, {Ref(&arg)}, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_TRUE)) << std::hex << id;
  }
  VARIANT_BOOL flag = VARIANT_FALSE;
  Result usb;
  cs.Call(0x60030018, {RefBool(&flag)}, usb);
  EXPECT_TRUE(Holds(usb, VT_BOOL, VARIANT_TRUE));
  for (DISPID id : {0x60030019, 0x6003001A}) {  // the two that answer with a VARIANT
    Result r;
    cs.Call(id, {RefBool(&flag)}, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_TRUE)) << std::hex << id;
  }
  Bstr text(L"ECR");
  BSTR text_arg = text.get();
  Result ecr_type, ecr_model;
  cs.Call(0x60030001, {Ref(&text_arg)}, ecr_type);
  EXPECT_EQ(ecr_type.hr, S_OK);
  cs.Call(0x60030002, {Ref(&text_arg)}, ecr_model);
  EXPECT_EQ(ecr_model.hr, S_OK);
}

class ZuvWmDllIO : public Apartment {
 protected:
  void SetUp() override {
    Apartment::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("zuv_com_client_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    Apartment::TearDown();
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ZuvWmDllIO, MembersAnswerThroughTheirIdentifiers) {
  LateBound io(kClsidIO);
  ASSERT_TRUE(io);
  Result open, status, matr;
  io.Call(0x60030003, {}, open);  // IsPortOpen
  EXPECT_TRUE(Holds(open, VT_BOOL, VARIANT_FALSE));
  io.Call(0x60030004, {}, status);  // GetDeviceStatus without an open port
  EXPECT_TRUE(Holds(status, VT_I2, -1));
  io.Call(0x60030002, {}, matr);  // ReadDeviceMatr
  EXPECT_EQ(matr.text(), L"");

  // DoDeviceGenericCommand writes its answer into the second argument.
  Bstr command(L"STATO");
  BSTR cmd = command.get();
  BSTR answer = SysAllocString(L"old");
  Result generic;
  io.Call(0x6003000B, {Ref(&cmd), Ref(&answer)}, generic);
  EXPECT_TRUE(Holds(generic, VT_BOOL, VARIANT_FALSE));
  EXPECT_EQ(SysStringLen(answer), 0u);
  SysFreeString(answer);

  // Only the department conversion turns this file into a record; the members next to it in
  // the interface (articles, internal PLUs, the load conversion) find nothing of theirs.
  {
    std::ofstream in(Path("dump.txt"), std::ios::binary);
    in << "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n";
  }
  Bstr input(zuv::com::Widen(Path("dump.txt")).c_str());
  Bstr output(zuv::com::Widen(Path("out.txt")).c_str());
  Bstr reparti(L"REPARTI");
  VARIANT_BOOL append = VARIANT_FALSE;
  struct Conversion {
    DISPID id;
    VARIANT_BOOL converted;
  };
  for (Conversion c : {Conversion{0x60030018, VARIANT_FALSE}, Conversion{0x6003001A, VARIANT_FALSE},
                       Conversion{0x60030019, VARIANT_TRUE}}) {
    BSTR in = input.get();
    BSTR out = output.get();
    Result r;
    io.Call(c.id, {Ref(&in), Ref(&out), RefBool(&append)}, r);
    EXPECT_TRUE(Holds(r, VT_BOOL, c.converted)) << std::hex << c.id;
  }
  std::ifstream converted(Path("out.txt"), std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(converted)), {});
  EXPECT_EQ(line, "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n");

  // The members with no action in this edition answer false.
  BSTR text = input.get();
  VARIANT_BOOL flag = VARIANT_TRUE;
  struct NoAction {
    DISPID id;
    std::vector<VARIANT> args;
  };
  const NoAction no_action[] = {
      {0x60030010, {RefBool(&flag)}},                          // GetDeviceOperatorsFile
      {0x60030011, {RefBool(&flag), RefBool(&flag), RefBool(&flag)}},  // GetDeviceAllData
      {0x60030012, {}},                                    // SetDeviceRegKey
      {0x6003001B, {Ref(&text), Ref(&text), RefBool(&flag)}},  // Do_VOLA_LoadArticles_Conversion
      {0x6003001C, {Ref(&text), Ref(&text), RefBool(&flag)}},  // Do_VOLA_DumpPeriodArticles_Conversion
      {0x6003001D, {Ref(&text), RefBool(&flag)}},              // ReceiveGenericFileFromEcr
      {0x6003001E, {Ref(&text), RefBool(&flag)}},              // DownloadPeriodicArticlesFileFromEcr
      {0x6003001F, {Ref(&text)}},                          // ResetAllArticlesFile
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
  io.Call(0x6003000B, {Ref(VT_VARIANT, &command), Ref(VT_VARIANT, &answer)}, r);
  EXPECT_TRUE(Holds(r, VT_BOOL, VARIANT_FALSE));
  ASSERT_EQ(V_VT(&answer), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(&answer)), 0u);
  VariantClear(&command);
  VariantClear(&answer);
}

// ---- Settings per apartment -----------------------------------------------------------------

LONG BaudRate(const LateBound& cs) {
  Result r;
  cs.Call(0x60030004, {}, r);
  return r.hr == S_OK && V_VT(&r.value) == VT_I4 ? V_I4(&r.value) : -999;
}

void SetBaudRate(const LateBound& cs, LONG baud) {
  Result r;
  cs.Call(0x60030003, {Ref(&baud)}, r);
  EXPECT_EQ(r.hr, S_OK);
}

TEST(ZuvWmDllApartments, ObjectsOfOneThreadShareSettingsAndThreadsDoNot) {
  std::promise<void> first_set, second_done;
  std::future<void> first_set_seen = first_set.get_future();
  std::future<void> second_done_seen = second_done.get_future();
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
      first_set.set_value();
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
  HRESULT init = E_FAIL;
  bool opened = false, closed = false;
  short status = -99;
  std::wstring serial;
};

RegisterVisit VisitRegister(const std::wstring& folder) {
  RegisterVisit visit;
  visit.init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    LateBound cs(kClsidComSetting), io(kClsidIO);
    if (cs && io) {
      Result r;
      Bstr path(folder.c_str());
      BSTR dir = path.get();
      cs.Call(0x6003001F, {Ref(&dir)}, r);  // SetDeviceDefaults
      short port = 1;
      Result opened, status, serial, closed;
      io.Call(0x60030000, {Ref(&port)}, opened);  // OpenDevice
      io.Call(0x60030004, {}, status);            // GetDeviceStatus, through the thread's CorvixCtl1
      io.Call(0x60030002, {}, serial);            // ReadDeviceMatr
      io.Call(0x60030001, {}, closed);            // CloseDevice
      visit.opened = opened.hr == S_OK && V_VT(&opened.value) == VT_BOOL && V_BOOL(&opened.value) == VARIANT_TRUE;
      if (status.hr == S_OK && V_VT(&status.value) == VT_I2) visit.status = V_I2(&status.value);
      visit.serial = serial.text();
      visit.closed = closed.hr == S_OK && V_VT(&closed.value) == VT_BOOL && V_BOOL(&closed.value) == VARIANT_TRUE;
    }
  }
  if (SUCCEEDED(visit.init)) CoUninitialize();
  return visit;
}

// A client reaches the register, its status coming through a CorvixCtl the library created
// from the registered Corvix.ocx; when the client lets its last driver object go, the host
// window goes with its line and its control (the server test below finds no object alive),
// and the next visit starts afresh.
TEST(ZuvWmDllRegister, AVisitReachesTheRegisterThroughTheControlAndLeavesNothingBehind) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zuv_wm_dll_register";
  std::filesystem::create_directories(dir);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RegisterVisit visit = VisitRegister(dir.wstring());
    ASSERT_TRUE(SUCCEEDED(visit.init));
    EXPECT_TRUE(visit.opened);
    EXPECT_EQ(visit.status, 0);
    EXPECT_EQ(visit.serial, L"99QTN012");
    EXPECT_TRUE(visit.closed);
  }
  std::filesystem::remove_all(dir);
}

// ---- Server lifetime ----------------------------------------------------------------------

using ZuvWmDllServer = Apartment;

TEST_F(ZuvWmDllServer, CanUnloadOnlyWhenNoObjectLives) {
  // The registered file, loaded directly: the entry points COM itself uses.
  wchar_t path[MAX_PATH] = {};
  DWORD size = sizeof path;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{1A1695A1-254E-4A45-A28C-533148EBCEF5}\\InprocServer32",
                         nullptr, RRF_RT_REG_SZ, nullptr, path, &size),
            ERROR_SUCCESS);
  HMODULE dll = LoadLibraryW(path);
  ASSERT_NE(dll, nullptr);
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
  auto get_class_object = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  auto can_unload = reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  ASSERT_NE(get_class_object, nullptr);
  ASSERT_NE(can_unload, nullptr);
  CoFreeUnusedLibraries();
  ASSERT_EQ(can_unload(), S_OK) << "no object of the earlier tests lives on";

  IClassFactory* factory = nullptr;
  ASSERT_EQ(get_class_object(kClsidIO, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IDispatch* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  EXPECT_EQ(can_unload(), S_FALSE);
  object->Release();
  EXPECT_EQ(can_unload(), S_OK);
  void* none = nullptr;
  EXPECT_EQ(get_class_object(kIidIO, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  FreeLibrary(dll);
}

}  // namespace
