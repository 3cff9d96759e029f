// Any bytes as the command-line tail: parsing never crashes, the force flags agree with the
// function words, and both path styles read the same switches (the POSIX style only keeps
// the letter case of path values).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/command_line.h"

namespace {

using zuv::launcher::LauncherState;

void Check(bool ok) {
  if (!ok) std::abort();
}

LauncherState Parse(const std::string& tail, const zuv::platform::PathStyle& style) {
  LauncherState s;
  s.programDir = s.dataDir = "DATA";
  s.configFilePath = "NONE";
  zuv::launcher::ParseCommandLine(tail, s, style);
  zuv::launcher::ApplyFunctionWords(s);
  Check(s.forcedMode == (s.forceFiscalClosure || s.forceUpload || s.forceDownload));
  Check(s.cmdFunctions.find(']') == std::string::npos);
  Check(s.configFilePath.find('"') == std::string::npos);
  for (const std::string* file : {&s.cmdInFile, &s.cmdOutFile})
    Check(file->empty() || file->find(style.separator) != std::string::npos);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  LauncherState win = Parse(tail, zuv::platform::kWindowsPathStyle);
  LauncherState posix = Parse(tail, zuv::platform::kPosixPathStyle);
  Check(win.cmdFunctions == posix.cmdFunctions);
  Check(win.cmdPort == posix.cmdPort);
  Check(win.forcedMode == posix.forcedMode);
  Check(win.configFilePath == zuv::launcher::UpperCase(posix.configFilePath));
  Check(win.cmdFunctions == zuv::launcher::UpperCase(win.cmdFunctions));
  return 0;
}
