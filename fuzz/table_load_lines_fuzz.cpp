// The load-file line readers of the uploads on arbitrary bytes: no crash, and a line to send
// always carries its function code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/tables/load_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  using zuv::driver::tables::LineVerdict;
  auto d = zuv::driver::tables::ReadDepartmentLine(line, 100);
  if (d.verdict == LineVerdict::kSend && (d.request.FunctionCode != 3220 || d.request.Number > 100)) std::abort();
  auto p = zuv::driver::tables::ReadPluLine(line, 32767);
  if (p.verdict == LineVerdict::kSend && p.request.FunctionCode != 3020) std::abort();
  auto a = zuv::driver::tables::ReadArticleLine(line);
  if (a.verdict == LineVerdict::kSend && (a.request.FunctionCode != 3112 || a.request.Key.size() > line.size()))
    std::abort();
  return 0;
}
