// Any SL load file, however malformed, converts without crashing into a well-formed load
// file: the exact header, then lines with exactly the table's columns (a stray "|" never
// moves a column), prices with two decimals, and article barcode types that match the
// barcode, department and PLU numbers of digits. Price conversion agrees with the Italian
// number rules wherever it accepts a text. Read from a real file, the input converts exactly
// as from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = line.find('|', start);
    out.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

bool IsPrice(std::string_view p) {
  if (p == "0") return true;
  if (!p.empty() && p[0] == '-') p.remove_prefix(1);
  std::size_t comma = p.find(',');
  if (comma == std::string_view::npos || comma == 0 || p.size() - comma != 3) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (i != comma && (p[i] < '0' || p[i] > '9')) return false;
  return true;
}

void CheckLoad(Table table, const std::string& input, bool through_disk) {
  zuv::platform::MemoryFiles files;
  files.contents["in"] = input;
  files.contents["out"] = "stale";
  auto o = zuv::driver::sl::ConvertLoad(files, table, "in", "out");
  Check(o.error.empty());
  Check(o.result == (o.counted > 0));
  Check(o.written <= o.counted);
  const std::string& out = files.contents["out"];
  const std::string_view header =
      table == Table::kArticles
          ? "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n"
      : table == Table::kDepartments ? "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group\r\n"
                                     : "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode\r\n";
  Check(out.compare(0, header.size(), header) == 0);
  const std::size_t columns = table == Table::kArticles ? 8 : table == Table::kDepartments ? 7 : 6;
  const std::size_t first_price = table == Table::kArticles ? 4 : 2;
  std::int64_t lines = 0;
  for (std::size_t pos = header.size(); pos < out.size();) {
    std::size_t end = out.find("\r\n", pos);
    Check(end != std::string::npos);
    std::string_view line(out.data() + pos, end - pos);
    pos = end + 2;
    ++lines;
    Check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
    auto col = Split(line);
    Check(col.size() == columns);
    for (std::size_t p = first_price; p < first_price + 3; ++p) Check(IsPrice(col[p]));
    if (table == Table::kArticles) {
      std::string_view code = col[0], type = col[1];
      Check(code.empty() || code[0] != '0' || code.size() == 1);
      Check((type == "2" && code.size() == 8) || (type == "6" && code.size() == 9) ||
            (type == "3" && code.size() == 12) || ((type == "1" || type == "7") && code.size() == 13));
    }
    if (table == Table::kDepartments) Check(!col[5].empty() && !col[6].empty());
    if (table != Table::kArticles) {
      Check(!col[0].empty() && col[0].find_first_not_of("0123456789") == std::string_view::npos);
    }
  }
  Check(lines == o.written);
  if (through_disk) {
    zuv::testing::TempFolder& disk = Disk();
    disk.Write("in", input);
    disk.Write("out", "stale");
    auto on_disk = zuv::driver::sl::ConvertLoad(zuv::platform::DiskFiles(), table, disk.Path("in"), disk.Path("out"));
    CheckSameOutcome(on_disk, o);
    Check(disk.Read("out") == out);
  }
}

void CheckPrice(std::string_view text) {
  std::string out;
  if (zuv::driver::sl::AppendSlPrice(text, &out)) {
    auto value = zuv::regional::Parse(text);
    Check(value.has_value());
    Check(out == zuv::regional::Format(*value / 100, "0.00"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // One of the tables also through the stdio reader of the machine's files.
  const int disk = size > 0 ? data[size - 1] % 3 : 0;
  CheckLoad(Table::kArticles, input, disk == 0);
  CheckLoad(Table::kDepartments, input, disk == 1);
  CheckLoad(Table::kInternalPlu, input, disk == 2);
  // Each ","-separated piece of the first line, without its tag, as a price.
  std::string_view first(input.data(), std::min(input.find_first_of("\r\n"), input.size()));
  for (std::size_t start = 0; start <= first.size();) {
    std::size_t comma = std::min(first.find(',', start), first.size());
    std::string_view piece = first.substr(start, comma - start);
    CheckPrice(piece);
    if (!piece.empty()) CheckPrice(piece.substr(1));
    start = comma + 1;
  }
  return 0;
}
