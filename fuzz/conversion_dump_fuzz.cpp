// Any download file, however malformed, converts without crashing into well-formed SL dump
// records: one per counted record, numbered without gaps, amounts as whole cents, quantities
// and numbers as plain numbers, no "," or ";" inside a field, and an appended run leaves what
// was there before untouched. Amount reading agrees with the Italian number rules wherever it
// accepts a text. Read from a real file, the input converts exactly as from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/regional.h"
#include "driver/conversion/sl_convert.h"
#include "driver/conversion/sl_numbers.h"
#include "platform/fake/memory_files.h"
#include "testing/temp_folder.h"

namespace {

using zuv::driver::sl::Table;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The machine's files, read by the stdio reader instead of the in-memory one: the input is
// written to a file of a folder of this process's own, converted there, and must give the
// very outcome and output bytes that the in-memory run gave.
zuv::testing::TempFolder& Disk() {
  static zuv::testing::TempFolder disk;
  return disk;
}

void CheckSameOutcome(const zuv::driver::sl::Outcome& a, const zuv::driver::sl::Outcome& b) {
  Check(a.result == b.result && a.counted == b.counted && a.written == b.written && a.skipped == b.skipped &&
        a.first_skipped == b.first_skipped && a.error == b.error);
}

bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A quantity as written: an optional "-", digits, and a point with digits.
bool IsQuantity(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  const std::size_t point = s.find('.');
  const std::string_view units = s.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view("0") : s.substr(point + 1);
  return !units.empty() && !decimals.empty() && units.find_first_not_of("0123456789") == std::string_view::npos &&
         decimals.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckDump(Table table, const std::string& input, bool append, bool through_disk) {
  zuv::platform::MemoryFiles files;
  files.contents["in"] = input;
  const std::string before = append ? "RDUM,@R,N1,:OLD,Q1.000,V1,E,A1;\r\n" : "stale";
  files.contents["out"] = before;
  auto o = zuv::driver::sl::ConvertDump(files, table, "in", "out", append);
  Check(o.error.empty());
  Check(o.result == (o.counted > 0 && o.skipped == 0));  // a skipped record is a total lost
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
    // The ";" that ends the record is its only one, and its fields are told by commas alone.
    Check(line.find(';') == line.size() - 1);
    std::string_view body = line.substr(0, line.size() - tail.size());
    std::size_t v = body.rfind(",V");
    Check(v != std::string_view::npos && IsInteger(body.substr(v + 2)));
    std::size_t q = body.rfind(",Q", v);
    Check(q != std::string_view::npos && IsQuantity(body.substr(q + 2, v - q - 2)));
    std::size_t key_end = body.find(',', head.size());
    Check(body.find(',', key_end + 1) == q);  // the barcode or description holds no comma
    const std::string_view number = body.substr(head.size(), key_end - head.size());
    if (table == Table::kArticles) {
      Check(number == std::to_string(lines));
    } else {
      Check(IsInteger(number) && number[0] != '0' && number.size() <= 15);
    }
  }
  Check(lines == o.written);
  if (through_disk) {
    zuv::testing::TempFolder& disk = Disk();
    disk.Write("in", input);
    disk.Write("out", before);
    auto on_disk = zuv::driver::sl::ConvertDump(zuv::platform::DiskFiles(), table, disk.Path("in"), disk.Path("out"), append);
    CheckSameOutcome(on_disk, o);
    Check(disk.Read("out") == files.contents["out"]);
  }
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
  // One of the tables also through the stdio reader of the machine's files.
  const int disk = size > 0 ? data[size - 1] % 3 : 0;
  CheckDump(Table::kArticles, input, append, disk == 0);
  CheckDump(Table::kDepartments, input, !append, disk == 1);
  CheckDump(Table::kInternalPlu, input, append, disk == 2);
  // Each "|"-separated piece of the first line as an amount.
  std::string_view first(input.data(), std::min(input.find_first_of("\r\n"), input.size()));
  for (std::size_t start = 0; start <= first.size();) {
    std::size_t bar = std::min(first.find('|', start), first.size());
    CheckAmounts(first.substr(start, bar - start));
    start = bar + 1;
  }
  return 0;
}
