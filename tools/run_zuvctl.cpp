/*
 * Runs zuvctl from this program's own folder, adding .exe where paths use backslashes. Each CR
 * followed by LF in its output is dropped, while a lone CR stays, so a\r\nb\r becomes a\nb\r.
 */
#include "platform/path_style.h"
#include "platform/process.h"
#include "tools/run_program.h"

namespace zuv::tools {

ProgramRun RunZuvctl(const std::vector<std::string>& args) {
  const char sep = platform::NativePathStyle().separator;
  ProgramRun run = RunProgram(platform::ProgramFolder() + sep + "zuvctl" + (sep == '\\' ? ".exe" : ""), args);
  for (std::string* text : {&run.out, &run.err}) {
    std::string plain;
    for (std::size_t i = 0; i < text->size(); ++i)
      if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) plain += (*text)[i];
    *text = plain;
  }
  return run;
}

}  // namespace zuv::tools
