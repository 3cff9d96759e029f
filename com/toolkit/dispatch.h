#pragma once
// IDispatch of a dual interface, implemented through the server's own type library (the
// TYPELIB resource 1 of ThisModule()): names, dispatch identifiers and argument coercion come
// from the type information, the call goes through the interface's vtable.
//
// By-reference arguments: a late-bound caller such as VBScript passes every by-reference
// argument as VT_BYREF|VT_VARIANT pointing at its own variable. Before the call is handed on,
// each such argument of a typed by-reference parameter (BSTR*, VARIANT_BOOL*, short*, long*,
// ...) is rewritten to point straight into the caller's variable, whose value is first
// converted to the parameter's type when it holds another one. So what the method writes lands
// in the caller's variable. A by-value argument of a by-reference parameter gets a temporary.
//
// A method that fails through Guarded() (errors.h) makes Invoke return DISP_E_EXCEPTION with
// EXCEPINFO carrying the method's HRESULT, source and description.
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <vector>

namespace zuv::com {

class TypeDispatcher {
 public:
  // The dispatcher of a dual interface described in this server's type library; loaded once
  // per process and shared by all threads. Throws std::system_error when the type library or
  // the interface cannot be loaded.
  static std::shared_ptr<const TypeDispatcher> ForInterface(const IID& iid);

  TypeDispatcher(ITypeInfo* vtable_info, ITypeInfo* dispatch_info);
  TypeDispatcher(const TypeDispatcher&) = delete;
  TypeDispatcher& operator=(const TypeDispatcher&) = delete;
  ~TypeDispatcher();

  HRESULT GetTypeInfoCount(UINT* count) const;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) const;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) const;
  // instance: the object's pointer of exactly this interface.
  HRESULT Invoke(void* instance, DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) const;

  // One parameter as the rewriting sees it.
  struct Param {
    VARTYPE type = VT_EMPTY;  // value type; VT_EMPTY: passed on untouched
    bool by_ref = false;
    bool retval = false;
  };
  struct Member {
    MEMBERID id;
    INVOKEKIND kind;
    std::vector<Param> params;  // in declaration order
  };

 private:
  const Member* Find(DISPID id, WORD flags) const;

  ITypeInfo* vtable_info_;
  ITypeInfo* dispatch_info_;
  std::vector<Member> members_;
};

// The type information of guid (a class, interface or event interface) in this server's type
// library, AddRef'd; for IProvideClassInfo and connection points.
HRESULT ServerTypeInfo(const GUID& guid, ITypeInfo** info);

// Drops the process-wide cache (objects keep what they already hold).
void ReleaseCachedTypeInfo();

}  // namespace zuv::com
