#pragma once
// COM strings and Booleans against the C++ classes' values. The C++ classes hold text in the
// system's ANSI code page, Windows-1252, whatever the machine's own ANSI code page is.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

namespace zuv::com {

// A COM string (a null BSTR is the empty string) as Windows-1252. Characters the code page
// lacks become "?". Embedded NULs are kept.
std::string FromBstr(BSTR text);

// Windows-1252 text as a new BSTR owned by the caller. Throws std::bad_alloc.
BSTR ToBstr(std::string_view text);

// Windows-1252 text as UTF-16.
std::wstring Widen(std::string_view text);

// Frees *slot and stores a new BSTR holding text: the write to an [in, out] string.
void AssignBstr(BSTR* slot, std::string_view text);

inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
// Any non-zero value counts as true, as in Visual Basic.
inline bool FromVariantBool(VARIANT_BOOL value) { return value != VARIANT_FALSE; }

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view text) : p_(ToBstr(text)) {}
  explicit Bstr(const wchar_t* text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(p_); }
  BSTR get() const { return p_; }
  BSTR* out() {  // for an [out] parameter; frees what was held
    SysFreeString(p_);
    p_ = nullptr;
    return &p_;
  }
  BSTR release() {
    BSTR p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  BSTR p_ = nullptr;
};

}  // namespace zuv::com
