/*
 * Finds the file path and folder of the module that contains a given code or data address.
 */
#include <windows.h>

#include <string>

#include "platform/module_info.h"

namespace zuv::platform {

// Resolves the module from the address without adding a reference, then asks for its file name;
// empty when the address lies in no module or the name does not fit.
std::string ModulePathOf(const void* address_in_module) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address_in_module), &module))
    return {};
  char buf[MAX_PATH * 4];
  DWORD n = ::GetModuleFileNameA(module, buf, sizeof buf);
  // A return equal to the buffer size means the name was cut short, so it is treated as failure.
  if (n == 0 || n >= sizeof buf) return {};
  return std::string(buf, n);
}

// Example: "C:\app\x.dll" gives "C:\app". A path with no slash of either kind gives an empty
// string.
std::string ModuleFolderOf(const void* address_in_module) {
  std::string path = ModulePathOf(address_in_module);
  auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace zuv::platform
