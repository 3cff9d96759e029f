// The program's version information, read from the version resource of the running
// executable (zuvnolva.rc), so that the about box shows what Windows shows in the file's
// properties.
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/main_window.h"
#include "launcher/win32/text_win32.h"

namespace zuv::launcher {
namespace {

std::wstring OwnExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string StringValue(const std::vector<char>& block, const wchar_t* language, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
  void* data = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), key.c_str(), &data, &length) || length == 0) return {};
  std::wstring text(static_cast<const wchar_t*>(data), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return win32::Narrow(text);
}

}  // namespace

// A program without a readable version resource shows version 0.0.0.0 and empty texts.
ProgramVersion ReadProgramVersion() {
  ProgramVersion version;
  version.title = "ZuvNolva";
  const std::wstring exe = OwnExecutable();
  if (exe.empty()) return version;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  if (size == 0) return version;
  std::vector<char> block(size);
  if (!::GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) return version;

  void* data = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(block.data(), L"\\", &data, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
    version.major = HIWORD(fixed->dwFileVersionMS);
    version.minor = LOWORD(fixed->dwFileVersionMS);
    version.revision = LOWORD(fixed->dwFileVersionLS);
  }
  // The texts live under the first language and code page the resource declares.
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length) && length >= 4) {
    const auto* translation = static_cast<const WORD*>(data);
    wchar_t language[9];
    ::wsprintfW(language, L"%04x%04x", translation[0], translation[1]);
    const std::string product = StringValue(block, language, L"ProductName");
    if (!product.empty()) version.title = product;
    version.description = StringValue(block, language, L"FileDescription");
  }
  return version;
}

}  // namespace zuv::launcher
