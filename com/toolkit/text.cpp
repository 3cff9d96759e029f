/*
 * Converts between COM strings and the C++ classes' text in the fixed Windows-1252 code page. Both
 * directions size the output with one conversion call and fill it with a second, passing explicit
 * lengths so embedded NULs survive. ToBstr, AssignBstr and the Bstr class build on Widen and
 * report allocation failure as std::bad_alloc.
 */
#include "com/toolkit/text.h"

#include <climits>
#include <new>

namespace zuv::com {
namespace {

constexpr UINT kAnsiCodePage = 1252;

}  // namespace

std::string FromBstr(BSTR text) {
  const UINT length = SysStringLen(text);
  // A null BSTR and an empty one both have length 0 and give an empty string.
  if (length == 0) return {};
  const int wide = static_cast<int>(length);
  int n = WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, text, wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, text, wide, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  // The conversion API takes an int length, so longer input cannot be converted.
  if (text.size() > INT_MAX) throw std::bad_alloc();
  const int narrow = static_cast<int>(text.size());
  int n = MultiByteToWideChar(kAnsiCodePage, 0, text.data(), narrow, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kAnsiCodePage, 0, text.data(), narrow, out.data(), n);
  return out;
}

BSTR ToBstr(std::string_view text) {
  std::wstring wide = Widen(text);
  // SysAllocStringLen takes an explicit length, so embedded NULs are kept.
  BSTR out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (out == nullptr) throw std::bad_alloc();
  return out;
}

void AssignBstr(BSTR* slot, std::string_view text) {
  // The new string is allocated before the old one is freed, so a throw leaves *slot unchanged.
  BSTR fresh = ToBstr(text);
  SysFreeString(*slot);
  *slot = fresh;
}

Bstr::Bstr(const wchar_t* text) : p_(SysAllocString(text)) {
  // A null text gives a null BSTR without throwing.
  if (p_ == nullptr && text != nullptr) throw std::bad_alloc();
}

}  // namespace zuv::com
