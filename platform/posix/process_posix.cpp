/*
 * Answers a process's questions about itself from Linux's /proc/self entries and the C
 * environment: the executable's folder comes from the /proc/self/exe link, the argument tail from
 * /proc/self/cmdline, and variables from getenv.
 */
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace zuv::platform {

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A program at /prog gives slash 0, so the root "/" is returned rather than an empty folder.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CommandLineTail() {
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return {};
  std::string all;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
  std::fclose(f);
  // NUL-separated argv; skip argv[0] and join the rest with blanks.
  auto first = all.find('\0');
  if (first == std::string::npos) return {};
  std::string tail = all.substr(first + 1);
  // The NUL after the last argument is dropped, so "a\0b\0" becomes "a b", not "a b ".
  if (!tail.empty() && tail.back() == '\0') tail.pop_back();
  for (char& c : tail)
    if (c == '\0') c = ' ';
  return tail;
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace zuv::platform
