#include <windows.h>

#include <string>

#include "platform/process.h"

namespace zuv::platform {

std::string ProgramFolder() {
  char buf[MAX_PATH * 4];
  DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return {};
  std::string path(buf, n);
  auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string CommandLineTail() {
  // The program name is either quoted or ends at the first blank; the tail starts after the
  // blanks that follow it.
  const char* p = ::GetCommandLineA();
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

std::optional<std::string> GetEnv(const std::string& name) {
  DWORD n = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::string value(n, '\0');
  n = ::GetEnvironmentVariableA(name.c_str(), value.data(), n);
  value.resize(n);
  return value;
}

}  // namespace zuv::platform
