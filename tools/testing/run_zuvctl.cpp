/*
 * Runs zuvctl from this program's own folder through zuv::testing::RunProgram, adding .exe where
 * the path separator is a backslash, then rewrites both captured streams.
 */
#include "tools/testing/run_zuvctl.h"

#include "platform/path_style.h"
#include "platform/process.h"

namespace zuv::tools {

ProgramRun RunZuvctl(const std::vector<std::string>& args) {
  const char sep = platform::NativePathStyle().separator;
  const std::string zuvctl = platform::ProgramFolder() + sep + "zuvctl" + (sep == '\\' ? ".exe" : "");
  ProgramRun run = zuv::testing::RunProgram(zuvctl, args);
  for (std::string* text : {&run.out, &run.err}) {
    std::string plain;
    // Only a CR directly before LF is dropped: a\r\nb\r becomes a\nb\r.
    for (std::size_t i = 0; i < text->size(); ++i)
      if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) plain += (*text)[i];
    *text = plain;
  }
  return run;
}

}  // namespace zuv::tools
