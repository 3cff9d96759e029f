// Any download file, however malformed, converts without crashing into well-formed SL dump
// records: one per counted record, numbered without gaps, amounts as whole cents, and an
// appended run leaves what was there before untouched. Amount reading agrees with the
// Italian number rules wherever it accepts a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/regional.h"
#include "driver/conversion/sl_convert.h"
#include "driver/conversion/sl_numbers.h"
#include "platform/fake/memory_files.h"

namespace {

using zuv::driver::sl::Table;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void CheckDump(Table table, const std::string& input, bool append) {
  zuv::platform::MemoryFiles files;
  files.contents["in"] = input;
  const std::string before = append ? "RDUM,@R,N1,:OLD,Q1.000,V1,E,A1;\r\n" : "stale";
  files.contents["out"] = before;
  auto o = zuv::driver::sl::ConvertDump(files, table, "in", "out", append);
  Check(o.error.empty());
  Check(o.result == (o.counted > 0));
  Check(o.counted == o.written);
  std::string out = files.contents["out"];
  if (append) {
    Check(out.compare(0, before.size(), before) == 0);
    out.erase(0, before.size());
  }
  const std::string_view head = table == Table::kArticles ? "RDUM,@B,N" : table == Table::kDepartments ? "RDUM,@R,N" : "RDUM,@P,N";
  const std::string_view tail = table == Table::kArticles ? ",B1,E,A1;" : ",E,A1;";
  std::int64_t lines = 0;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find("\r\n", pos);
    Check(end != std::string::npos);
    std::string_view line(out.data() + pos, end - pos);
    pos = end + 2;
    ++lines;
    Check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
    Check(line.substr(0, head.size()) == head);
    Check(line.size() >= head.size() + tail.size() && line.substr(line.size() - tail.size()) == tail);
    std::string_view body = line.substr(0, line.size() - tail.size());
    std::size_t v = body.rfind(",V");
    Check(v != std::string_view::npos && IsInteger(body.substr(v + 2)));
    if (table == Table::kArticles) {
      std::size_t c = body.find(",C");
      Check(body.substr(head.size(), c - head.size()) == std::to_string(lines));
    }
  }
  Check(lines == o.written);
}

void CheckAmounts(std::string_view text) {
  auto cents = zuv::driver::sl::ReadDownloadAmountCents(text);
  if (cents) {
    auto value = zuv::regional::Parse(text);
    Check(value.has_value());
    Check(zuv::regional::Format(*value * 100, "0") == std::to_string(*cents));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool append = size > 0 && (data[0] & 1);
  CheckDump(Table::kArticles, input, append);
  CheckDump(Table::kDepartments, input, !append);
  CheckDump(Table::kInternalPlu, input, append);
  // Each "|"-separated piece of the first line as an amount.
  std::string_view first(input.data(), std::min(input.find_first_of("\r\n"), input.size()));
  for (std::size_t start = 0; start <= first.size();) {
    std::size_t bar = std::min(first.find('|', start), first.size());
    CheckAmounts(first.substr(start, bar - start));
    start = bar + 1;
  }
  return 0;
}
