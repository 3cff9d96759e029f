#pragma once
// Forwarders: the methods of a dual interface that call the C++ member of the same name, written
// once per class by its table of members (an X-macro of rows X(name, id, kind, ...)) instead of
// one wrapper per member. Each forwarder is built from the two signatures, the interface method's
// (COM types, all arguments by reference but AppOutput's flag, the result last) and the C++
// member's:
//
//   C++ parameter        COM argument       taken as
//   const std::string&   BSTR*              the caller's text (Windows-1252)
//   std::string&         BSTR*              the caller's text, written back after the call (and
//                                           when the call fails, as TextArg does)
//   bool                 VARIANT_BOOL*/VARIANT_BOOL   any non-zero value is true
//   std::int16_t         short*
//   std::int32_t         LONG*
//
//   C++ result           COM [out, retval]
//   bool                 VARIANT_BOOL* (VARIANT_TRUE/VARIANT_FALSE) or VARIANT* (VT_BOOL)
//   std::string          BSTR*
//   std::int16_t         short*
//   std::int32_t         LONG*
//   void                 none
//
// The result slot is emptied first, so a null pointer fails the call before anything happens;
// the arguments are then taken in order (a null one fails the call with E_POINTER), the member
// runs, and the written-back texts are stored in order. A pair of signatures outside the table
// does not compile.
//
// How it is put together, from the bottom:
//   forward::Forward<&Core::Name>(core, com_args...)   one call: COM arguments in, C++ member
//                                                      run, result and texts out (the table above)
//   ForwardingObject<Self, Interface, Core, ids...>    the dispatch object; Forwarded<&Core::Name>
//                                                      runs Forward on Self's core inside Call()
//   ZUV_COM_FORWARDERS(ROWS)                           the class template Forwarders<Base>: Base
//                                                      plus, for each kMethod row of ROWS,
//
//       HRESULT STDMETHODCALLTYPE Name(Name_P... args) override {
//         return this->template Forwarded<&Base::Core::Name>(args...);
//       }
//
// The parameter types Name_P... are the interface method's own, read from &Interface::Name: the
// macro writes Forwarders<Base> as a partial specialization over one forward::Params<...> per
// row, and the compiler deduces every method's parameter pack from them at once. One class holds
// every forwarder; nothing is chained.
//
// Use (see com/zuv_wm_dll/com_class_io.h):
//   namespace io_forwarders { ZUV_COM_FORWARDERS(ZUV_CLASS_IO_MEMBERS) }
//   class ComClass_IO final
//       : public io_forwarders::Forwarders<ForwardingObject<ComClass_IO, _Class_IO, driver::Class_IO,
//                                                           hand-written ids...>> { ... };
// A member listed among the hand-written ids is not forwarded: the class overrides it with its
// own method (the generated one answers E_NOTIMPL and never runs). Properties (kProperty,
// kReadOnly) have accessors, written by hand. Self gives its ForwardingObject (a friend)
// Core& ForwardedCore(); it may give HRESULT RunForwarded(body) too, when its methods run
// otherwise than through Call().
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/toolkit/args.h"
#include "com/toolkit/object.h"

namespace zuv::com {
namespace forward {

// One argument of the C++ member of type A, taken from the COM argument of type P.
template <class A, class P>
struct Arg;

template <>
struct Arg<const std::string&, BSTR*> {
  explicit Arg(BSTR* p) : value(InText(p)) {}
  const std::string& get() { return value; }
  void Commit() {}
  std::string value;
};

template <>
struct Arg<std::string&, BSTR*> {
  explicit Arg(BSTR* p) : text(p) {}
  std::string& get() { return text.text(); }
  void Commit() { text.Commit(); }
  TextArg text;
};

template <>
struct Arg<bool, VARIANT_BOOL*> {
  explicit Arg(VARIANT_BOOL* p) : value(InBool(p)) {}
  bool get() { return value; }
  void Commit() {}
  bool value;
};

template <>
struct Arg<bool, VARIANT_BOOL> {
  explicit Arg(VARIANT_BOOL v) : value(FromVariantBool(v)) {}
  bool get() { return value; }
  void Commit() {}
  bool value;
};

template <>
struct Arg<std::int16_t, short*> {
  explicit Arg(short* p) : value(In(p)) {}
  std::int16_t get() { return value; }
  void Commit() {}
  std::int16_t value;
};

template <>
struct Arg<std::int32_t, LONG*> {
  explicit Arg(LONG* p) : value(In(p)) {}
  std::int32_t get() { return value; }
  void Commit() {}
  std::int32_t value;
};

// The arguments, taken left to right (members are constructed in declaration order).
template <class... H>
struct Args;
template <>
struct Args<> {
  void CommitAll() {}
};
template <class H, class... Rest>
struct Args<H, Rest...> {
  template <class P, class... Ps>
  explicit Args(P p, Ps... ps) : head(p), rest(ps...) {}
  void CommitAll() {
    head.Commit();
    rest.CommitAll();
  }
  H head;
  Args<Rest...> rest;
};

template <std::size_t I, class H, class... Rest>
decltype(auto) Get(Args<H, Rest...>& args) {
  if constexpr (I == 0) {
    return args.head.get();
  } else {
    return Get<I - 1>(args.rest);
  }
}

// The result of the C++ member stored into the [out, retval] slot.
template <class R, class Slot>
void Store(Slot& slot, R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, bool> && std::is_same_v<Slot, VARIANT>) {
    SetBoolVariant(slot, value);
  } else if constexpr (std::is_same_v<V, bool>) {
    static_assert(std::is_same_v<Slot, VARIANT_BOOL>, "a Boolean result goes to a VARIANT_BOOL or a VARIANT");
    slot = ToVariantBool(value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    static_assert(std::is_same_v<Slot, BSTR>, "a text result goes to a BSTR");
    slot = ToBstr(value);
  } else {
    static_assert((std::is_same_v<V, std::int16_t> && std::is_same_v<Slot, short>) ||
                      (std::is_same_v<V, std::int32_t> && std::is_same_v<Slot, LONG>),
                  "a number goes to a slot of its own width");
    slot = value;
  }
}

template <class M>
struct MemberTraits;
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Result = R;
  static constexpr std::size_t kParams = sizeof...(A);
};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};

// The arguments of member type M taken from the COM argument types P (as many as M has).
template <class M, class... P>
struct ArgsFor;
template <class R, class C, class... A, class... P>
struct ArgsFor<R (C::*)(A...), P...> {
  using type = Args<Arg<A, P>...>;
};
template <class R, class C, class... A, class... P>
struct ArgsFor<R (C::*)(A...) const, P...> : ArgsFor<R (C::*)(A...), P...> {};

template <auto Member, class Core, class All, std::size_t... I>
void CallWith(Core& core, const All& all, std::index_sequence<I...>) {
  using R = typename MemberTraits<decltype(Member)>::Result;
  using Arguments = typename ArgsFor<decltype(Member), std::tuple_element_t<I, All>...>::type;
  if constexpr (std::is_void_v<R>) {
    Arguments args(std::get<I>(all)...);
    (core.*Member)(Get<I>(args)...);
    args.CommitAll();
  } else {
    auto& out = Retval(std::get<sizeof...(I)>(all));
    Arguments args(std::get<I>(all)...);
    Store(out, (core.*Member)(Get<I>(args)...));
    args.CommitAll();
  }
}

// Runs Member on core with the COM arguments com_args (the member's parameters, then the
// result slot when it has a result).
template <auto Member, class Core, class... P>
void Forward(Core& core, P... com_args) {
  using Traits = MemberTraits<decltype(Member)>;
  using R = typename Traits::Result;
  constexpr std::size_t n = Traits::kParams;
  static_assert(sizeof...(P) == n + (std::is_void_v<R> ? 0 : 1),
                "the interface method takes the member's parameters and, for a result, its retval slot");
  CallWith<Member>(core, std::tuple<P...>(com_args...), std::make_index_sequence<n>{});
}

// The parameter types of an interface method: the pattern each forwarder's pack is deduced from.
template <class... P>
struct Params {};
template <class M>
struct ParamsOfMember;
template <class C, class... P>
struct ParamsOfMember<HRESULT (C::*)(P...)> {
  using type = Params<P...>;
};
template <auto InterfaceMethod>
using ParamsOf = typename ParamsOfMember<decltype(InterfaceMethod)>::type;

}  // namespace forward

// The base of a class's forwarders: its dispatch object, the C++ class the members belong to,
// and the dispatch identifiers of the members the class writes by hand.
template <class Self, class Interface, class CoreClass, std::int32_t... kHandWritten>
class ForwardingObject : public DispatchObject<Interface> {
 public:
  using ComInterface = Interface;
  using Core = CoreClass;
  static constexpr bool IsHandWritten(std::int32_t id) { return ((id == kHandWritten) || ...); }

 protected:
  using DispatchObject<Interface>::DispatchObject;

  template <auto Member, class... P>
  HRESULT Forwarded(P... args) {
    Self& self = static_cast<Self&>(*this);
    return self.RunForwarded([&] { forward::Forward<Member>(self.ForwardedCore(), args...); });
  }

  // How a forwarded body runs unless Self says otherwise.
  template <class Body>
  HRESULT RunForwarded(Body&& body) {
    return this->Call(body);
  }
};

}  // namespace zuv::com

// ZUV_COM_FORWARDERS(ROWS): in the current namespace, the class template Forwarders<Base> (Base
// a ForwardingObject): Base plus one forwarder per kMethod row of ROWS (see the top of this
// file). ROWS is an X-macro whose rows start (name, id, kind). Each row leaves a trailing comma in
// the lists of template arguments; the last entry (End, matched by void) closes them.
#define ZUV_COM_FORWARDERS(ROWS)                                                                 \
  template <class Base, class... InterfaceParams>                                                \
  class ForwardersWith;                                                                          \
  template <class Base, ROWS(ZUV_COM_FORWARD_PACK) class End>                                    \
  class ForwardersWith<Base, ROWS(ZUV_COM_FORWARD_PATTERN) End> : public Base {                  \
   public:                                                                                       \
    using Base::Base;                                                                            \
    ROWS(ZUV_COM_FORWARD_METHOD)                                                                 \
  };                                                                                             \
  template <class Base>                                                                          \
  using Forwarders = ForwardersWith<Base, ROWS(ZUV_COM_FORWARD_PARAMS_OF) void>;

// What one row gives each part of ZUV_COM_FORWARDERS; only kMethod rows give anything.
#define ZUV_COM_FORWARD_PACK(name, id, kind, ...) ZUV_COM_FORWARD_PACK_##kind(name)
#define ZUV_COM_FORWARD_PATTERN(name, id, kind, ...) ZUV_COM_FORWARD_PATTERN_##kind(name)
#define ZUV_COM_FORWARD_PARAMS_OF(name, id, kind, ...) ZUV_COM_FORWARD_PARAMS_OF_##kind(name)
#define ZUV_COM_FORWARD_METHOD(name, id, kind, ...) ZUV_COM_FORWARD_METHOD_##kind(name, id)

// The template parameter pack of the row's parameter types, "class... Name_P,".
#define ZUV_COM_FORWARD_PACK_kMethod(name) class... name##_P,
// The pack as the specialization's pattern, "forward::Params<Name_P...>,".
#define ZUV_COM_FORWARD_PATTERN_kMethod(name) ::zuv::com::forward::Params<name##_P...>,
// The interface method's parameter types the pattern is matched against.
#define ZUV_COM_FORWARD_PARAMS_OF_kMethod(name) ::zuv::com::forward::ParamsOf<&Base::ComInterface::name>,
// The forwarder itself.
#define ZUV_COM_FORWARD_METHOD_kMethod(name, id)                                                 \
  HRESULT STDMETHODCALLTYPE name(name##_P... args) override {                                   \
    if constexpr (Base::IsHandWritten(id)) {                                                     \
      return E_NOTIMPL;                                                                          \
    } else {                                                                                     \
      return this->template Forwarded<&Base::Core::name>(args...);                               \
    }                                                                                            \
  }

#define ZUV_COM_FORWARD_PACK_kProperty(name)
#define ZUV_COM_FORWARD_PATTERN_kProperty(name)
#define ZUV_COM_FORWARD_PARAMS_OF_kProperty(name)
#define ZUV_COM_FORWARD_METHOD_kProperty(name, id)
#define ZUV_COM_FORWARD_PACK_kReadOnly(name)
#define ZUV_COM_FORWARD_PATTERN_kReadOnly(name)
#define ZUV_COM_FORWARD_PARAMS_OF_kReadOnly(name)
#define ZUV_COM_FORWARD_METHOD_kReadOnly(name, id)
