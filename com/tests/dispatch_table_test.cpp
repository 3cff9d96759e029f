// The dispatch tables of the COM servers against their registered type libraries: every
// member of every dispatch interface in a library has its row, with the same identifier and
// kind, in the one table the server's forwarders and callers use (control/corvix_members.h,
// control/dispids.h, com/zuv_wm_dll/dispids.h), and every row of those tables is in the library.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "com/zuv_wm_dll/dispids.h"
#include "control/corvix_members.h"

namespace {

using zuv::control::DispatchMember;
using zuv::control::MemberKind;

// The libraries, as documented in docs/com.md.
const GUID kZuvWmDllLibid = {0x9BB788BD, 0x5B95, 0x45DE, {0xBF, 0x46, 0x6C, 0x2C, 0x27, 0x26, 0xE6, 0xC9}};
const GUID kCorvixLibid = {0xAA15DCD8, 0x94A1, 0x4727, {0xB5, 0x11, 0x78, 0x56, 0x0F, 0xD9, 0x23, 0x02}};

// Keeps only the low byte of each UTF-16 unit, so the result matches only for ASCII names like the
// member and interface names compared here; a null BSTR gives an empty string.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

// One member as the type library describes it.
struct LibraryMember {
  // A read-write property shows up as two FUNCDESCs with the same memid, one get and one put, so
  // both land in this one entry and its kinds become {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}.
  MEMBERID id = 0;
  std::set<INVOKEKIND> kinds;
};

// Names of the IUnknown and IDispatch methods. They are skipped so the server tables need not list
// them.
const std::set<std::string> kInherited = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                                           "GetTypeInfo",    "GetIDsOfNames", "Invoke"};

// The members of each dispatch interface (dual interfaces through their dispatch view), by
// interface name and member name; the IUnknown and IDispatch members are left out.
std::map<std::string, std::map<std::string, LibraryMember>> ReadLibrary(ITypeLib* lib) {
  // Keyed by interface name, then member name. Because std::map is used, both levels iterate in
  // name order and a repeated name merges into one entry.
  std::map<std::string, std::map<std::string, LibraryMember>> interfaces;
  for (UINT t = 0; t < lib->GetTypeInfoCount(); ++t) {
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(t, &info))) {
      ADD_FAILURE() << "type " << t << " unreadable";
      continue;
    }
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    if (attr->typekind == TKIND_DISPATCH) {
      BSTR name = nullptr;
      info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
      // operator[] creates the entry even when the interface has no members of its own. The test's
      // EXPECT_FALSE(members.empty()) then reports such an interface.
      auto& members = interfaces[Narrow(name)];
      SysFreeString(name);
      for (WORD f = 0; f < attr->cFuncs; ++f) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(f, &func))) continue;
        BSTR member_name = nullptr;
        UINT got = 0;
        info->GetNames(func->memid, &member_name, 1, &got);
        const std::string n = Narrow(member_name);
        if (!kInherited.contains(n)) {
          // Reused when the get and put of one property arrive as separate functions. The last
          // memid seen is kept, and the kinds accumulate.
          LibraryMember& m = members[n];
          m.id = func->memid;
          m.kinds.insert(func->invkind);
        }
        SysFreeString(member_name);
        info->ReleaseFuncDesc(func);
      }
      // Properties of a dispinterface are variables.
      for (WORD v = 0; v < attr->cVars; ++v) {
        VARDESC* var = nullptr;
        if (FAILED(info->GetVarDesc(v, &var))) continue;
        BSTR member_name = nullptr;
        UINT got = 0;
        info->GetNames(var->memid, &member_name, 1, &got);
        LibraryMember& m = members[Narrow(member_name)];
        m.id = var->memid;
        m.kinds.insert(INVOKE_PROPERTYGET);
        // A writable variable gets both kinds, like MemberKind::kProperty in KindsOf. A
        // VARFLAG_FREADONLY variable gets only the get, like kReadOnly.
        if ((var->wVarFlags & VARFLAG_FREADONLY) == 0) m.kinds.insert(INVOKE_PROPERTYPUT);
        SysFreeString(member_name);
        info->ReleaseVarDesc(var);
      }
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
  return interfaces;
}

// Turns a table row's kind into the set the library produces, so the two can be compared with
// plain set equality. For example, a kProperty row whose library member has only a get fails,
// because {GET} != {GET, PUT}.
std::set<INVOKEKIND> KindsOf(MemberKind kind) {
  switch (kind) {
    case MemberKind::kMethod:
      return {INVOKE_FUNC};
    case MemberKind::kProperty:
      return {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT};
    case MemberKind::kReadOnly:
      return {INVOKE_PROPERTYGET};
  }
  // Reached only for a value outside the three enumerators. The empty set it returns never equals
  // a library member's kinds, because each library entry holds at least one kind.
  return {};
}

// One test instance. name labels the instance and the load failure, libid selects the registered
// library, and tables maps each expected dispatch interface name to its rows.
struct Library {
  const char* name;
  const GUID* libid;
  // Each dispatch interface of the library with its table.
  std::map<std::string, std::span<const DispatchMember>> tables;
};

class DispatchTables : public ::testing::TestWithParam<Library> {
 protected:
  // Each instance runs in its own single-threaded apartment, set up before LoadRegTypeLib and torn
  // down after the library is released.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_P(DispatchTables, EveryMemberOfTheTypeLibraryIsInItsTableAndNoRowIsMissing) {
  const Library& library = GetParam();
  ITypeLib* lib = nullptr;
  // Loads version 1.0 with LCID 0 from the registry, so the server must be registered before the
  // test runs.
  ASSERT_EQ(LoadRegTypeLib(*library.libid, 1, 0, 0, &lib), S_OK) << library.name << " registered";
  const auto interfaces = ReadLibrary(lib);
  // The map holds only copied names, ids and kinds, so the library can be released before the
  // comparison.
  lib->Release();

  for (const auto& [interface_name, members] : interfaces) {
    SCOPED_TRACE(interface_name);
    auto table = library.tables.find(interface_name);
    // ASSERT ends the whole instance at the first library interface that has no table, instead of
    // reporting every one.
    ASSERT_NE(table, library.tables.end()) << "a dispatch interface without its table";
    EXPECT_FALSE(members.empty());
    for (const auto& [name, member] : members) {
      const DispatchMember* row = nullptr;
      for (const DispatchMember& r : table->second) {
        // Linear search with no break, so if two rows share a name, the last one is compared.
        if (r.name == name) row = &r;
      }
      ASSERT_NE(row, nullptr) << name << " of the type library has no row in the table";
      EXPECT_EQ(member.id, row->id) << name;
      EXPECT_EQ(member.kinds, KindsOf(row->kind)) << name;
    }
    for (const DispatchMember& row : table->second) {
      // The reverse check: every table row must exist in the library. For a map, count is only
      // ever 0 or 1.
      EXPECT_EQ(members.count(std::string(row.name)), 1u) << row.name << " of the table is not in the type library";
    }
  }
  // Catches a table entry whose interface the library does not declare at all, which the
  // per-interface loop above cannot see.
  for (const auto& [interface_name, table] : library.tables) {
    EXPECT_EQ(interfaces.count(interface_name), 1u) << interface_name << " is not in the type library";
  }
}

// Two instances, with test names suffixed by Library::name. The Corvix instance also checks the
// events dispinterface __CorvixCtl against its table.
INSTANTIATE_TEST_SUITE_P(
    Servers, DispatchTables,
    ::testing::Values(Library{"Zuv_WM_DLL",
                              &kZuvWmDllLibid,
                              {{"_Class_ComSetting", zuv::com::kClassComSettingMembers},
                               {"_Class_IO", zuv::com::kClassIOMembers}}},
                      Library{"Corvix",
                              &kCorvixLibid,
                              {{"_CorvixCtl", zuv::control::kCorvixCtlDispatch},
                               {"__CorvixCtl", zuv::control::kCorvixCtlEvents},
                               {"_KesmoService", zuv::control::kKesmoServiceMembers}}}),
    [](const ::testing::TestParamInfo<Library>& p) { return std::string(p.param.name); });

}  // namespace
