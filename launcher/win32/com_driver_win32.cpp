// The driver on Windows: Class_IO and Class_ComSetting created through COM from the registered
// Zuv_WM_DLL (in process), called early bound through their dual interfaces with every
// argument by reference, one method per member row of driver/interface/members.h. None of the
// driver's code is linked in. A call that returns a failure HRESULT throws DriverCallFailed.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/toolkit/text.h"
#include "launcher/driver_factory.h"
#include "zuv_wm_dll_idl.h"

namespace zuv::launcher {
namespace {

using com::FromBstr;
using com::FromVariantBool;
using com::ToBstr;
using com::ToVariantBool;

std::string HresultText(HRESULT hr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw DriverCallFailed(std::string(what) + ": " + HresultText(hr));
}

// One argument of a driver member, of C++ type A, passed by reference to the interface
// method's parameter of type P.
template <class A, class P>
struct ComArg;

template <>
struct ComArg<const std::string&, BSTR*> {
  explicit ComArg(const std::string& text) : b(ToBstr(text)) {}
  ~ComArg() { SysFreeString(b); }  // whatever the callee left in it
  ComArg(const ComArg&) = delete;
  ComArg& operator=(const ComArg&) = delete;
  BSTR* get() { return &b; }
  void WriteBack() {}
  BSTR b;
};

// A text the member writes back: the caller's string receives what the callee left.
template <>
struct ComArg<std::string&, BSTR*> {
  explicit ComArg(std::string& text) : target(text), b(ToBstr(text)) {}
  ~ComArg() { SysFreeString(b); }
  ComArg(const ComArg&) = delete;
  ComArg& operator=(const ComArg&) = delete;
  BSTR* get() { return &b; }
  void WriteBack() { target = FromBstr(b); }
  std::string& target;
  BSTR b;
};

template <>
struct ComArg<bool, VARIANT_BOOL*> {
  explicit ComArg(bool value) : v(ToVariantBool(value)) {}
  VARIANT_BOOL* get() { return &v; }
  void WriteBack() {}
  VARIANT_BOOL v;
};

template <>
struct ComArg<std::int16_t, SHORT*> {
  explicit ComArg(std::int16_t value) : v(value) {}
  SHORT* get() { return &v; }
  void WriteBack() {}
  SHORT v;
};

template <>
struct ComArg<std::int32_t, LONG*> {
  explicit ComArg(std::int32_t value) : v(value) {}
  LONG* get() { return &v; }
  void WriteBack() {}
  LONG v;
};

// The [out, retval] slot of type Slot for a member's C++ result R.
template <class R, class Slot>
struct ComResult;

template <>
struct ComResult<bool, VARIANT_BOOL> {
  VARIANT_BOOL* get() { return &v; }
  bool value() const { return FromVariantBool(v); }
  VARIANT_BOOL v = VARIANT_FALSE;
};

// A Boolean answered as a VARIANT: true when it holds a true Boolean.
template <>
struct ComResult<bool, VARIANT> {
  ComResult() { VariantInit(&v); }
  ~ComResult() { VariantClear(&v); }
  ComResult(const ComResult&) = delete;
  ComResult& operator=(const ComResult&) = delete;
  VARIANT* get() { return &v; }
  bool value() const { return v.vt == VT_BOOL && FromVariantBool(v.boolVal); }
  VARIANT v;
};

template <>
struct ComResult<std::string, BSTR> {
  ComResult() = default;
  ~ComResult() { SysFreeString(b); }
  ComResult(const ComResult&) = delete;
  ComResult& operator=(const ComResult&) = delete;
  BSTR* get() { return &b; }
  std::string value() const { return FromBstr(b); }
  BSTR b = nullptr;
};

template <>
struct ComResult<std::int16_t, SHORT> {
  SHORT* get() { return &v; }
  std::int16_t value() const { return v; }
  SHORT v = 0;
};

template <>
struct ComResult<std::int32_t, LONG> {
  LONG* get() { return &v; }
  std::int32_t value() const { return static_cast<std::int32_t>(v); }
  LONG v = 0;
};

// Calls a driver member of C++ signature R(A...) through its interface method: the arguments
// by reference, then the result slot when R is not void. A failure HRESULT throws
// DriverCallFailed naming the member; after a success the written-back texts reach the caller.
template <class Signature>
struct ComCall;

template <class R, class... A>
struct ComCall<R(A...)> {
  template <class I, class... P>
  static R Run(I* object, HRESULT (STDMETHODCALLTYPE I::*method)(P...), const char* name, A... args) {
    static_assert(sizeof...(P) == sizeof...(A) + (std::is_void_v<R> ? 0 : 1),
                  "the interface method takes the member's parameters and, for a result, its retval slot");
    return RunWith<std::tuple<P...>>(object, method, name, std::index_sequence_for<A...>{}, args...);
  }

 private:
  template <class Params, class I, class M, std::size_t... K>
  static R RunWith(I* object, M method, const char* name, std::index_sequence<K...>, A... args) {
    std::tuple<ComArg<A, std::tuple_element_t<K, Params>>...> com(args...);
    (void)com;
    if constexpr (std::is_void_v<R>) {
      Check((object->*method)(std::get<K>(com).get()...), name);
      (std::get<K>(com).WriteBack(), ...);
    } else {
      ComResult<R, std::remove_pointer_t<std::tuple_element_t<sizeof...(K), Params>>> result;
      Check((object->*method)(std::get<K>(com).get()..., result.get()), name);
      (std::get<K>(com).WriteBack(), ...);
      return result.value();
    }
  }
};

class ComDriver final : public DriverOperations {
 public:
  ComDriver(_Class_IO* io, _Class_ComSetting* set, bool uninitialize)
      : io_(io), set_(set), uninitialize_(uninitialize) {}
  ~ComDriver() override {
    set_->Release();
    io_->Release();
    if (uninitialize_) CoUninitialize();
  }

  // One method per member row (driver/interface/members.h).
#define ZUV_COM_CALL(object, Interface, name, result, params)                                   \
  result name(ZUV_MEMBER_PARAMETERS(params)) override {                                          \
    return ComCall<result(ZUV_MEMBER_PARAMETERS(params))>::Run(object, &Interface::name,          \
                                                                #name ZUV_MEMBER_MORE_ARGUMENTS(params)); \
  }
#define ZUV_SETTING_CALL(name, id, kind, result, params) ZUV_COM_CALL(set_, _Class_ComSetting, name, result, params)
#define ZUV_IO_CALL(name, id, kind, result, params) ZUV_COM_CALL(io_, _Class_IO, name, result, params)
  ZUV_CLASS_COMSETTING_MEMBERS(ZUV_SETTING_CALL)
  ZUV_CLASS_IO_MEMBERS(ZUV_IO_CALL)
#undef ZUV_IO_CALL
#undef ZUV_SETTING_CALL
#undef ZUV_COM_CALL

 private:
  _Class_IO* io_;
  _Class_ComSetting* set_;
  bool uninitialize_;
};

}  // namespace

std::unique_ptr<DriverOperations> CreateDriver(std::string* error) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool uninitialize = SUCCEEDED(init);
  _Class_IO* io = nullptr;
  _Class_ComSetting* set = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Class_IO, nullptr, CLSCTX_INPROC_SERVER, IID__Class_IO,
                                reinterpret_cast<void**>(&io));
  const char* what = "Zuv_WM_DLL.Class_IO";
  if (SUCCEEDED(hr)) {
    what = "Zuv_WM_DLL.Class_ComSetting";
    hr = CoCreateInstance(CLSID_Class_ComSetting, nullptr, CLSCTX_INPROC_SERVER, IID__Class_ComSetting,
                          reinterpret_cast<void**>(&set));
  }
  if (FAILED(hr)) {
    if (io) io->Release();
    if (uninitialize) CoUninitialize();
    if (error) *error = std::string(what) + ": cannot be created (" + HresultText(hr) + ")";
    return nullptr;
  }
  return std::make_unique<ComDriver>(io, set, uninitialize);
}

}  // namespace zuv::launcher
