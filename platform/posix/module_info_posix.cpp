#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // dladdr1 and struct link_map
#endif
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/module_info.h"

namespace zuv::platform {

namespace {

std::string RunningProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string ModulePathOf(const void* address_in_module) {
  Dl_info info{};
  void* extra = nullptr;
  if (::dladdr1(address_in_module, &info, &extra, RTLD_DL_LINKMAP) == 0 || extra == nullptr) return {};
  const auto* map = static_cast<const struct link_map*>(extra);
  // The program itself has an empty name in the loader's list (dladdr reports argv[0] for it,
  // which may be relative or a bare name found on PATH).
  if (map->l_name == nullptr || map->l_name[0] == '\0') return RunningProgramPath();
  std::string name = map->l_name;
  if (name.front() == '/') return name;
  // A library opened by a relative path: resolve it against the current folder.
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) == nullptr) return {};
  return resolved;
}

std::string ModuleFolderOf(const void* address_in_module) {
  std::string path = ModulePathOf(address_in_module);
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace zuv::platform
