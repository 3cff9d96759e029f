/*
 * Implements TypeDispatcher on top of the server's type library, which is loaded once under
 * g_cache_mutex and shared with ServerTypeInfo. ForInterface builds one dispatcher per IID, caches
 * it, and reduces each parameter of each vtable member to a Param. Invoke finds the member and
 * rewrites the arguments into a private copy of DISPPARAMS through ArgumentRewrite. It then calls
 * ITypeInfo::Invoke on the vtable view and turns a failure recorded through LastFailure() into
 * EXCEPINFO. ReleaseCachedTypeInfo, registered as a module release hook when the library loads,
 * drops both the library and the cache.
 */
#include "com/toolkit/dispatch.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>

#include "com/toolkit/errors.h"
#include "com/toolkit/module.h"

namespace zuv::com {
namespace {

using Param = TypeDispatcher::Param;
using Member = TypeDispatcher::Member;

// Compares raw bytes: the map needs only a strict weak ordering, not a meaningful one.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// Guards both g_library and the map behind Cache(); every function here that touches either one
// locks it.
std::mutex g_cache_mutex;
ITypeLib* g_library = nullptr;  // guarded by g_cache_mutex

// Never destroyed: at process exit the objects it holds belong to an unloading oleaut32.
std::map<GUID, std::shared_ptr<const TypeDispatcher>, GuidLess>& Cache() {
  static auto* cache = new std::map<GUID, std::shared_ptr<const TypeDispatcher>, GuidLess>;
  return *cache;
}

// Carries the HRESULT as the error code's value, so ServerTypeInfo can turn the exception back
// into the same HRESULT.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::system_error(static_cast<int>(hr), std::system_category(), what);
}

// Owns one reference and releases it at scope end; release() hands the reference on without
// releasing it, as ForInterface does when giving it to a TypeDispatcher.
template <class T>
struct Released {
  T* p = nullptr;
  Released() = default;
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (p != nullptr) p->Release();
  }
  T* release() {
    T* out = p;
    p = nullptr;
    return out;
  }
};

// Throws through Check when the attributes cannot be read; the TYPEATTR is released before
// returning.
TYPEKIND KindOf(ITypeInfo* info, WORD* flags = nullptr) {
  TYPEATTR* attr = nullptr;
  Check(info->GetTypeAttr(&attr), "reading a type's attributes");
  TYPEKIND kind = attr->typekind;
  if (flags != nullptr) *flags = attr->wTypeFlags;
  info->ReleaseTypeAttr(attr);
  return kind;
}

VARTYPE ValueType(ITypeInfo* owner, const TYPEDESC& desc);

// VT_DISPATCH or VT_UNKNOWN when desc names an interface (the pointer itself), else VT_EMPTY.
VARTYPE InterfaceKind(ITypeInfo* owner, const TYPEDESC& desc) {
  // desc is the pointee of a VT_PTR; a dual interface (TKIND_INTERFACE with FDISPATCHABLE) counts
  // as VT_DISPATCH. Returning VT_EMPTY leaves the argument untouched.
  if (desc.vt != VT_USERDEFINED) return VT_EMPTY;
  Released<ITypeInfo> ref;
  if (FAILED(owner->GetRefTypeInfo(desc.hreftype, &ref.p))) return VT_EMPTY;
  WORD flags = 0;
  switch (KindOf(ref.p, &flags)) {
    case TKIND_DISPATCH:
    case TKIND_COCLASS:
      return VT_DISPATCH;
    case TKIND_INTERFACE:
      return (flags & TYPEFLAG_FDISPATCHABLE) != 0 ? VT_DISPATCH : VT_UNKNOWN;
    default:
      return VT_EMPTY;
  }
}

// The variant type of a value of type desc; VT_EMPTY for what the rewriting leaves alone.
VARTYPE ValueType(ITypeInfo* owner, const TYPEDESC& desc) {
  // Scalars map to themselves, and a VT_PTR counts only when it points at an interface. Enums
  // become VT_I4, and aliases are resolved recursively through the alias's own type info.
  switch (desc.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
    case VT_ERROR: case VT_VARIANT: case VT_DISPATCH: case VT_UNKNOWN:
      return desc.vt;
    case VT_PTR:
      return InterfaceKind(owner, *desc.lptdesc);
    case VT_USERDEFINED: {
      Released<ITypeInfo> ref;
      if (FAILED(owner->GetRefTypeInfo(desc.hreftype, &ref.p))) return VT_EMPTY;
      TYPEATTR* attr = nullptr;
      if (FAILED(ref.p->GetTypeAttr(&attr))) return VT_EMPTY;
      VARTYPE vt = VT_EMPTY;
      if (attr->typekind == TKIND_ENUM) vt = VT_I4;
      if (attr->typekind == TKIND_ALIAS) vt = ValueType(ref.p, attr->tdescAlias);
      ref.p->ReleaseTypeAttr(attr);
      return vt;
    }
    default:  // arrays, records, decimals, C strings: the type information's own handling
      return VT_EMPTY;
  }
}

// Example: ISomething** is VT_PTR→VT_PTR→userdefined. The outer pointee is not userdefined, so
// by_ref is set and the inner pointer resolves to VT_UNKNOWN, giving {VT_UNKNOWN, by_ref}. BSTR*
// gives {VT_BSTR, by_ref}.
Param Resolve(ITypeInfo* owner, const ELEMDESC& elem) {
  Param param;
  param.retval = (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
  const TYPEDESC* desc = &elem.tdesc;
  if (desc->vt == VT_PTR) {
    VARTYPE iface = InterfaceKind(owner, *desc->lptdesc);
    if (iface != VT_EMPTY) {  // an interface pointer passed by value
      param.type = iface;
      return param;
    }
    param.by_ref = true;
    desc = desc->lptdesc;
  }
  param.type = ValueType(owner, *desc);
  // A VARIANT by value takes any argument as it is.
  if (param.type == VT_EMPTY || (param.type == VT_VARIANT && !param.by_ref)) param = Param{VT_EMPTY, false, param.retval};
  return param;
}

// The caller's variable behind a chain of VT_BYREF|VT_VARIANT.
VARIANT* Referenced(VARIANT* v) {
  while (v != nullptr && V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  return v;
}

// Converts v in place to type; v is unchanged when the conversion fails.
HRESULT Coerce(VARIANT* v, VARTYPE type, LCID lcid) {
  if (V_VT(v) == type) return S_OK;
  if ((type == VT_DISPATCH || type == VT_UNKNOWN) && V_VT(v) == VT_EMPTY) {
    V_VT(v) = type;  // an unset variable is Nothing
    V_UNKNOWN(v) = nullptr;
    return S_OK;
  }
  VARIANT converted;
  VariantInit(&converted);
  HRESULT hr = VariantChangeTypeEx(&converted, v, lcid, 0, type);
  if (FAILED(hr)) return hr;
  VariantClear(v);
  *v = converted;
  return S_OK;
}

// All value members of a VARIANT share the union's storage, so lVal's address is also that of a
// BSTR, VARIANT_BOOL or pointer held there.
void* ValueAddress(VARIANT* v) { return &V_I4(v); }

// A copy of the caller's DISPPARAMS whose arguments are rewritten for the parameters' types;
// owns the temporaries it creates.
class ArgumentRewrite {
 public:
  ArgumentRewrite() = default;
  ArgumentRewrite(const ArgumentRewrite&) = delete;
  ArgumentRewrite& operator=(const ArgumentRewrite&) = delete;
  ~ArgumentRewrite() {
    for (VARIANT& temp : temps_) VariantClear(&temp);
  }

  // Copies the VARIANTARG structures shallowly and points params_ at the copy, so the caller's
  // array itself is never altered. Retval parameters are excluded, because callers never pass
  // them.
  HRESULT Prepare(const Member& member, const DISPPARAMS& in, LCID lcid, UINT* arg_err) {
    params_ = in;
    if (in.cArgs == 0) return S_OK;
    if (in.rgvarg == nullptr || (in.cNamedArgs > 0 && in.rgdispidNamedArgs == nullptr)) return E_INVALIDARG;
    args_.assign(in.rgvarg, in.rgvarg + in.cArgs);
    params_.rgvarg = args_.data();
    std::vector<const Param*> inputs;
    for (const Param& p : member.params) {
      if (!p.retval) inputs.push_back(&p);
    }
    for (UINT i = 0; i < in.cArgs; ++i) {
      // rgvarg holds the named arguments first, then the positional ones in reverse order.
      long index = static_cast<long>(in.cArgs) - 1 - static_cast<long>(i);
      if (i < in.cNamedArgs) {
        DISPID named = in.rgdispidNamedArgs[i];
        index = named == DISPID_PROPERTYPUT ? static_cast<long>(inputs.size()) - 1 : named;
      }
      // Arguments beyond the known parameters stay as passed.
      if (index < 0 || index >= static_cast<long>(inputs.size())) continue;  // the type info rejects it
      HRESULT hr = Rewrite(*inputs[static_cast<size_t>(index)], &args_[i], lcid);
      if (FAILED(hr)) {
        // Reports the position in rgvarg, as IDispatch::Invoke defines puArgErr.
        if (arg_err != nullptr) *arg_err = i;
        return hr;
      }
    }
    return S_OK;
  }

  DISPPARAMS* params() { return &params_; }

 private:
  // The deque keeps each temporary's address stable as more are added, since rewritten arguments
  // point into them.
  VARIANT* NewTemp() {
    VARIANT& temp = temps_.emplace_back();
    VariantInit(&temp);
    return &temp;
  }

  HRESULT Rewrite(const Param& param, VARIANT* arg, LCID lcid) {
    if (param.type == VT_EMPTY) return S_OK;
    if (!param.by_ref) {
      // A by-reference argument for a by-value parameter: the referenced value is copied, coerced,
      // and passed by value. The bitwise copy into *arg does not own the value; the destructor
      // clears the temporary.
      if ((V_VT(arg) & VT_BYREF) == 0) return S_OK;
      VARIANT* temp = NewTemp();
      HRESULT hr = VariantCopyInd(temp, Referenced(arg));
      if (SUCCEEDED(hr)) hr = Coerce(temp, param.type, lcid);
      if (FAILED(hr)) return hr;
      *arg = *temp;  // the temporary keeps ownership
      return S_OK;
    }
    const VARTYPE wanted = VT_BYREF | param.type;
    if (V_VT(arg) == wanted) return S_OK;
    // Example: the caller's variable holds VT_I2 5 and the parameter is long*. The variable
    // becomes VT_I4 5 in place, and arg becomes VT_BYREF|VT_I4 pointing at its lVal, so the
    // method's write reaches the caller's variable. A variable already holding VT_BYREF|VT_I4 has
    // its pointer forwarded instead.
    if (V_VT(arg) == (VT_BYREF | VT_VARIANT)) {
      VARIANT* target = Referenced(arg);
      if (target == nullptr) return DISP_E_TYPEMISMATCH;
      if (V_VT(target) != wanted) {
        if ((V_VT(target) & VT_BYREF) != 0) return DISP_E_TYPEMISMATCH;
        HRESULT hr = Coerce(target, param.type, lcid);
        if (FAILED(hr)) return hr;
      }
      if (V_VT(target) == wanted) {
        V_BYREF(arg) = V_BYREF(target);
      } else {
        V_BYREF(arg) = ValueAddress(target);
      }
      V_VT(arg) = wanted;
      return S_OK;
    }
    // The method sees a copy, so writes through the VARIANT* are dropped along with the temporary
    // after the call.
    if (param.type == VT_VARIANT) {  // a VARIANT* gets a variant holding the argument as passed
      VARIANT* temp = NewTemp();
      HRESULT hr = VariantCopy(temp, arg);
      if (FAILED(hr)) return hr;
      V_VT(arg) = wanted;
      V_VARIANTREF(arg) = temp;
      return S_OK;
    }
    // A value where a reference is expected: the method works on a temporary, as for an
    // expression passed by a Visual Basic caller. A reference of another type is refused,
    // since the method's writes could not reach it.
    if ((V_VT(arg) & VT_BYREF) != 0) return DISP_E_TYPEMISMATCH;
    // The value written through the reference is lost when the destructor clears the temporary.
    VARIANT* temp = NewTemp();
    HRESULT hr = VariantCopy(temp, arg);
    if (SUCCEEDED(hr)) hr = Coerce(temp, param.type, lcid);
    if (FAILED(hr)) return hr;
    V_VT(arg) = wanted;
    V_BYREF(arg) = ValueAddress(temp);
    return S_OK;
  }

  DISPPARAMS params_{};
  std::vector<VARIANTARG> args_;
  std::deque<VARIANT> temps_;  // stable addresses
};

// Zeroing leaves the help fields and pfnDeferredFillIn null; the two allocated strings belong to
// the caller.
void FillExcepInfo(EXCEPINFO* excepinfo, const RecordedFailure& failure) {
  std::memset(excepinfo, 0, sizeof *excepinfo);
  excepinfo->scode = failure.hr;
  excepinfo->bstrSource = SysAllocString(failure.source.c_str());
  excepinfo->bstrDescription = SysAllocString(failure.description.c_str());
}

// The server's type library. REQUIRES: g_cache_mutex held.
ITypeLib& Library() {
  // REGKIND_NONE loads from the module's own file without registering anything. The release hook
  // is added each time the library is loaded again after ReleaseCachedTypeInfo.
  if (g_library == nullptr) {
    Check(LoadTypeLibEx(ThisModulePath().c_str(), REGKIND_NONE, &g_library),
          "loading the type library of the COM server");
    AddModuleReleaseHook(&ReleaseCachedTypeInfo);
  }
  return *g_library;
}

}  // namespace

// GetTypeInfoOfGuid hands out an AddRef'd type info; a load failure from Check comes back as its
// HRESULT.
HRESULT ServerTypeInfo(const GUID& guid, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  try {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    return Library().GetTypeInfoOfGuid(guid, info);
  } catch (const std::system_error& e) {
    return static_cast<HRESULT>(e.code().value());
  }
}

// Builds under the lock, so concurrent first calls for one IID create a single dispatcher.
std::shared_ptr<const TypeDispatcher> TypeDispatcher::ForInterface(const IID& iid) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  auto& cache = Cache();
  if (auto it = cache.find(iid); it != cache.end()) return it->second;
  Library();
  Released<ITypeInfo> info;
  Check(g_library->GetTypeInfoOfGuid(iid, &info.p), "finding an interface in the type library");
  Released<ITypeInfo> vtable;
  Released<ITypeInfo> dispatch;
  HREFTYPE other = 0;
  // If iid names the dispinterface, impl type -1 gives its vtable view. Otherwise -1 gives the
  // dispatch view, and when that fails (not dual) the same info serves both roles. The extra
  // AddRef lets each member own a reference.
  if (KindOf(info.p) == TKIND_DISPATCH) {
    // The dispatch view of a dual interface; the call goes through the vtable view.
    Check(info.p->GetRefTypeOfImplType(static_cast<UINT>(-1), &other), "the interface is not dual");
    Check(info.p->GetRefTypeInfo(other, &vtable.p), "reading the vtable view of a dual interface");
    dispatch.p = info.release();
  } else {
    vtable.p = info.release();
    if (FAILED(vtable.p->GetRefTypeOfImplType(static_cast<UINT>(-1), &other)) ||
        FAILED(vtable.p->GetRefTypeInfo(other, &dispatch.p))) {
      dispatch.p = vtable.p;
      dispatch.p->AddRef();
    }
  }
  // Once the dispatcher exists it owns both references, so the holders give them up without
  // releasing.
  auto dispatcher = std::make_shared<TypeDispatcher>(vtable.p, dispatch.p);
  vtable.release();
  dispatch.release();
  cache.emplace(iid, dispatcher);
  return dispatcher;
}

// Dispatchers already handed out stay alive and keep their own type info references.
void ReleaseCachedTypeInfo() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  Cache().clear();
  if (g_library != nullptr) {
    g_library->Release();
    g_library = nullptr;
  }
}

// Takes over one reference to each type info, also when it throws.
TypeDispatcher::TypeDispatcher(ITypeInfo* vtable_info, ITypeInfo* dispatch_info)
    : vtable_info_(vtable_info), dispatch_info_(dispatch_info) {
  // Members follow the vtable view's function order, and each parameter is resolved against that
  // view.
  try {
    TYPEATTR* attr = nullptr;
    Check(vtable_info_->GetTypeAttr(&attr), "reading an interface's attributes");
    const WORD count = attr->cFuncs;
    vtable_info_->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
      FUNCDESC* func = nullptr;
      Check(vtable_info_->GetFuncDesc(i, &func), "reading an interface's member");
      Member member{func->memid, func->invkind, {}};
      for (SHORT p = 0; p < func->cParams; ++p) member.params.push_back(Resolve(vtable_info_, func->lprgelemdescParam[p]));
      vtable_info_->ReleaseFuncDesc(func);
      members_.push_back(std::move(member));
    }
  } catch (...) {
    vtable_info_->Release();
    dispatch_info_->Release();
    throw;
  }
}

TypeDispatcher::~TypeDispatcher() {
  vtable_info_->Release();
  dispatch_info_->Release();
}

HRESULT TypeDispatcher::GetTypeInfoCount(UINT* count) const {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

// Hands out the dispatch view, AddRef'd; the lcid is ignored.
HRESULT TypeDispatcher::GetTypeInfo(UINT index, LCID, ITypeInfo** info) const {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  dispatch_info_->AddRef();
  *info = dispatch_info_;
  return S_OK;
}

// Names are resolved through the vtable view; the lcid is ignored.
HRESULT TypeDispatcher::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) const {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  return vtable_info_->GetIDsOfNames(names, count, ids);
}

// Linear scan that returns the first member with this id whose invoke kind appears in flags. So
// DISPATCH_METHOD|DISPATCH_PROPERTYGET matches a property get.
const Member* TypeDispatcher::Find(DISPID id, WORD flags) const {
  for (const Member& member : members_) {
    if (member.id == id && (member.kind & flags) != 0) return &member;
  }
  return nullptr;
}

HRESULT TypeDispatcher::Invoke(void* instance, DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) const {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS no_arguments{nullptr, nullptr, 0, 0};
  if (params == nullptr) params = &no_arguments;  // some clients pass none for a call without arguments
  const Member* member = Find(id, flags);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  try {
    ArgumentRewrite rewrite;
    HRESULT hr = rewrite.Prepare(*member, *params, lcid, arg_err);
    if (FAILED(hr)) return hr;
    // Reset before the call, so only a failure recorded during this call is reported.
    RecordedFailure& failure = LastFailure();
    failure.hr = S_OK;
    hr = vtable_info_->Invoke(instance, id, flags, rewrite.params(), result, excepinfo, arg_err);
    // Without an EXCEPINFO, the method's own HRESULT is returned instead of DISP_E_EXCEPTION.
    if (FAILED(hr) && FAILED(failure.hr) && (hr == failure.hr || hr == DISP_E_EXCEPTION)) {
      if (excepinfo == nullptr) {
        hr = failure.hr;
      } else {
        // Frees strings the type info may have placed there, since FillExcepInfo zeroes the
        // structure.
        if (hr == DISP_E_EXCEPTION) {  // the type info may have filled it already
          SysFreeString(excepinfo->bstrSource);
          SysFreeString(excepinfo->bstrDescription);
          SysFreeString(excepinfo->bstrHelpFile);
        }
        FillExcepInfo(excepinfo, failure);
        hr = DISP_E_EXCEPTION;
      }
      // Cleared so the next call does not report this failure again.
      failure.hr = S_OK;
    }
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace zuv::com
