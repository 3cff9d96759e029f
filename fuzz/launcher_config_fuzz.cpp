// Any bytes as the configuration file: reading never crashes or hangs, is refused only for a
// text its byte-order mark names that cannot be converted, path values come out in the shape
// the run relies on, and a reload (ResetSelections, then reading again) gives
// back exactly the state of the first reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/config_file.h"
#include "launcher/print_config.h"
#include "launcher/startup.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/memory_files.h"

namespace {

using zuv::launcher::LauncherState;
using zuv::platform::PathStyle;

void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadAs(const std::string& text, const PathStyle& style) {
  zuv::platform::MemoryFiles files;
  zuv::platform::FakeClock clock;
  LauncherState s;
  s.programDir = s.dataDir = style.separator == '\\' ? "C:\\DATA" : "/data";
  s.configFilePath = s.dataDir + style.separator + "NOLVACNF.INI";
  s.COM = 1;
  s.BAUDRATE = "9600";
  s.PARITY = "N";
  s.DATABIT = "8";
  s.STOPBIT = "1";
  zuv::launcher::ApplyJournalDefaults(s, style);
  files.contents[s.configFilePath] = text;

  std::string error;
  if (!zuv::launcher::ElaboraFileConfig(s, files, clock, style, &error)) {
    // Only a text in the encoding of its byte-order mark that Windows-1252 cannot hold is
    // refused; the file itself is always readable here.
    Check(error.find("--> TESTO NON CONVERTIBILE (") != std::string::npos);
    return;
  }
  for (const std::string* path : {&s.OUTFILE, &s.ERRFILE, &s.LOGFILE, &s.FISCFILE, &s.INFILE}) {
    Check(path->find('"') == std::string::npos && path->find('\t') == std::string::npos);
    Check(path == &s.INFILE ? path->empty() || path->find(style.separator) != std::string::npos
                            : path->find(style.separator) != std::string::npos);
  }
  Check(!s.PARITY.empty() && (s.PARITY[0] == 'N' || s.PARITY == "O" || s.PARITY == "E"));
  Check(s.uploadListFilled == !s.uploadList.empty());
  for (const auto& word : s.uploadList) Check(!word.empty());

  const std::string first = zuv::launcher::FormatLauncherState(s);
  zuv::launcher::ResetSelections(s);
  Check(zuv::launcher::ElaboraFileConfig(s, files, clock, style, &error));
  Check(zuv::launcher::FormatLauncherState(s) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAs(text, zuv::platform::kWindowsPathStyle);
  ReadAs(text, zuv::platform::kPosixPathStyle);
  return 0;
}
