#pragma once
// Which loaded module (program or shared library) holds a given address. A library uses this
// to find the file it was loaded from, whichever program loaded it.
#include <string>

namespace zuv::platform {

// Full path of the module that contains address_in_module (any code or data address of that
// module). Empty when the system cannot tell.
std::string ModulePathOf(const void* address_in_module);

// Folder of that module, without trailing separator (a module in the root folder gives the
// root itself, "/" or "C:"). Empty when the system cannot tell.
std::string ModuleFolderOf(const void* address_in_module);

}  // namespace zuv::platform
