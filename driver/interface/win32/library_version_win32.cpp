/*
 * Reads the version resource of the module that holds this code: finds that module's file, loads
 * its whole version block, takes the numbers from the fixed file version and the Comments string
 * from the first declared translation. Any missing part except Comments throws ComError.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/com_error.h"
#include "driver/interface/library_version.h"
#include "platform/module_info.h"

namespace zuv::driver {

namespace {

const char kAnchor = 0;  // any address inside this module

[[noreturn]] void Fail(const std::string& what) { throw ComError(ErrorKind::kFailed, what); }

}  // namespace

LibraryVersion ReadLibraryVersion() {
  std::string module = platform::ModulePathOf(&kAnchor);
  if (module.empty()) Fail("version information: the driver library's own file cannot be found");

  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(module.c_str(), &ignored);
  if (size == 0) Fail("version information: " + module + " carries no version resource");
  std::vector<char> block(size);
  if (!::GetFileVersionInfoA(module.c_str(), 0, size, block.data()))
    Fail("version information: cannot read the version resource of " + module);

  void* data = nullptr;
  UINT length = 0;
  // The root query yields VS_FIXEDFILEINFO; a shorter answer is refused before the cast.
  if (!::VerQueryValueA(block.data(), "\\", &data, &length) || length < sizeof(VS_FIXEDFILEINFO))
    Fail("version information: " + module + " has no file version");
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);

  // The strings live under the first language and code page the resource declares.
  if (!::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &data, &length) || length < 4)
    Fail("version information: " + module + " declares no language");
  const auto* translation = static_cast<const WORD*>(data);
  char key[64];
  // Language and code page as four hex digits each: 0x0409 and 0x04b0 give
  // \StringFileInfo\040904b0\Comments.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\Comments", translation[0], translation[1]);
  std::string comments;
  // A missing Comments string leaves comments empty instead of failing.
  if (::VerQueryValueA(block.data(), key, &data, &length) && length > 0) {
    comments = static_cast<const char*>(data);
  }

  LibraryVersion v;
  v.comments = comments;
  v.major = HIWORD(fixed->dwFileVersionMS);
  v.minor = LOWORD(fixed->dwFileVersionMS);
  v.revision = LOWORD(fixed->dwFileVersionLS);
  return v;
}

}  // namespace zuv::driver
