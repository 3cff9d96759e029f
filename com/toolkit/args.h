#pragma once
// Reading the by-reference arguments of a method body and writing its results. A null pointer
// throws NullPointer, which fails the call with E_POINTER (errors.h).
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "com/toolkit/errors.h"
#include "com/toolkit/text.h"

namespace zuv::com {

inline std::string InText(const BSTR* arg) { return FromBstr(*Required(arg)); }
inline bool InBool(const VARIANT_BOOL* arg) { return FromVariantBool(*Required(arg)); }
template <class T>
T In(const T* arg) {
  return *Required(arg);
}

// The [out, retval] slot, emptied; take it before running the operation so that a null
// pointer fails the call before anything happens.
template <class T>
T& Retval(T* slot) {
  *Required(slot) = T{};
  return *slot;
}
inline VARIANT& Retval(VARIANT* slot) {
  VariantInit(Required(slot));
  return *slot;
}

// An [in, out] string the callee may change: starts as the caller's text and is written back by
// Commit(), or, when the callee fails first, by the destructor, since a by-reference argument
// keeps what the callee wrote before failing.
class TextArg {
 public:
  explicit TextArg(BSTR* slot) : slot_(Required(slot)), text_(FromBstr(*slot_)) {}
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  ~TextArg() {
    if (committed_) return;
    try {
      AssignBstr(slot_, text_);
    } catch (...) {
      // Out of memory while failing already: the caller keeps its old text.
    }
  }
  std::string& text() { return text_; }
  void Commit() {
    AssignBstr(slot_, text_);
    committed_ = true;
  }

 private:
  BSTR* slot_;
  std::string text_;
  bool committed_ = false;
};

inline void SetBoolVariant(VARIANT& slot, bool value) {
  V_VT(&slot) = VT_BOOL;
  V_BOOL(&slot) = ToVariantBool(value);
}

}  // namespace zuv::com
