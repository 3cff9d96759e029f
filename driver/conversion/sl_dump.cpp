// Download files to SL dump files.
//
// A record line of a download file (first field 42, 41 or 43) becomes one SL record:
//   42|TOT. PLU_BCR |12,000|45,60|2123456          -> RDUM,@B,N1,C2123456000000,Q12.000,V4560,B1,E,A1;
//   41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3   -> RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;
// Every other line (headers, other record kinds, blank lines) is passed over. A record whose
// fields cannot be taken safely is skipped and does not count: see docs/sl-conversion.md.
#include <array>

#include "common/regional.h"
#include "driver/conversion/sl_convert.h"
#include "driver/conversion/sl_numbers.h"
#include "driver/conversion/sl_output.h"
#include "driver/conversion/sl_text.h"

namespace zuv::driver::sl {
namespace {

struct DumpLayout {
  std::string_view code;  // DataCode of the records taken
  double code_value;
  std::string_view head;  // start of every SL record
  std::size_t fields;     // fields of a record line of the download
  std::size_t quantity, sold;
};

constexpr DumpLayout LayoutOf(Table table) {
  switch (table) {
    case Table::kArticles: return {"42", 42, "RDUM,@B,N", 5, 2, 3};
    case Table::kDepartments: return {"41", 41, "RDUM,@R,N", 6, 3, 4};
    case Table::kInternalPlu: return {"43", 43, "RDUM,@P,N", 6, 3, 4};
  }
  return {"42", 42, "RDUM,@B,N", 5, 2, 3};
}

// Field positions shared by the two layouts of Part 3.1 files.
constexpr std::size_t kArticleBarcode = 4;
constexpr std::size_t kDescription = 2;
constexpr std::size_t kIndex = 5;
constexpr std::size_t kMaxFields = 7;  // enough to tell "too many" from "right"

bool IsRecordOfKind(std::string_view field0, const DumpLayout& layout) {
  if (TrimBlanks(field0) == layout.code) return true;
  std::optional<double> value = regional::Parse(field0);
  return value && *value == layout.code_value;
}

enum class LineKind { kOther, kConverted, kSkipped };

class DumpConverter {
 public:
  DumpConverter(Table table, BlockOutput& out) : table_(table), layout_(LayoutOf(table)), out_(out) {}

  // Converts one line; on kSkipped, *why says what was wrong.
  LineKind Convert(std::string_view line, std::string* why) {
    if (line.empty()) return LineKind::kOther;
    std::array<std::string_view, kMaxFields> f;
    std::size_t n = 0, start = 0;
    for (;;) {
      std::size_t bar = line.find('|', start);
      std::string_view field = line.substr(start, bar == std::string_view::npos ? bar : bar - start);
      if (n < kMaxFields) f[n] = field;
      ++n;
      if (n == 1 && !IsRecordOfKind(field, layout_)) return LineKind::kOther;
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (n != layout_.fields) {
      *why = (n < layout_.fields ? "fields missing: " : "too many fields: ") + std::to_string(n);
      return LineKind::kSkipped;
    }
    for (std::size_t i = 0; i < n; ++i) f[i] = TrimBlanks(f[i]);

    std::string_view quantity = f[layout_.quantity];
    if (!IsRegionalNumber(quantity)) {
      *why = "quantity not readable: " + Shown(quantity);
      return LineKind::kSkipped;
    }
    std::optional<std::int64_t> cents = ReadDownloadAmountCents(f[layout_.sold]);
    if (!cents) {
      *why = "amount not readable: " + Shown(f[layout_.sold]);
      return LineKind::kSkipped;
    }
    if (table_ == Table::kArticles) {
      if (f[kArticleBarcode].empty()) {
        *why = "barcode missing";
        return LineKind::kSkipped;
      }
    } else if (!IsRegionalNumber(f[kIndex])) {
      *why = "number not readable: " + Shown(f[kIndex]);
      return LineKind::kSkipped;
    }

    ++counter_;
    std::string& o = out_.line();
    o.append(layout_.head);
    if (table_ == Table::kArticles) {
      AppendInteger(counter_, &o);
      o.append(",C");
      std::string_view barcode = f[kArticleBarcode];
      AppendReplacing(barcode, ',', '.', &o);
      // Type-7 barcodes travel cut to 7 characters; the SL side wants all 13 back.
      if (barcode.size() == 7 && barcode[0] == '2') o.append("000000");
    } else {
      AppendReplacing(f[kIndex], ',', '.', &o);
      o.append(",:");
      AppendReplacing(f[kDescription], ',', '.', &o);
    }
    o.append(",Q");
    if (quantity == "0") o.append("0.000");
    else AppendReplacing(quantity, ',', '.', &o);
    o.append(",V");
    AppendInteger(*cents, &o);
    o.append(table_ == Table::kArticles ? ",B1,E,A1;" : ",E,A1;");
    return LineKind::kConverted;
  }

  std::int64_t counter() const { return counter_; }

 private:
  Table table_;
  DumpLayout layout_;
  BlockOutput& out_;
  std::int64_t counter_ = 0;
};

}  // namespace

Outcome ConvertDump(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut, bool InAppend) {
  Outcome outcome;
  if (!files.FileExists(sInp)) {
    outcome.error = sInp + ": file not found";
    return outcome;
  }
  std::unique_ptr<platform::TextReader> in = files.OpenRead(sInp, &outcome.error);
  if (!in) return outcome;
  std::unique_ptr<platform::TextWriter> writer = files.OpenWrite(
      sOut, InAppend ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate, &outcome.error);
  if (!writer) return outcome;

  BlockOutput out(*writer);
  DumpConverter converter(table, out);
  std::string line, why;
  std::int64_t line_number = 0;
  bool write_ok = true;
  while (write_ok && in->ReadLine(&line)) {
    ++line_number;
    switch (converter.Convert(line, &why)) {
      case LineKind::kOther: break;
      case LineKind::kConverted:
        ++outcome.written;
        write_ok = out.EndLine();
        break;
      case LineKind::kSkipped:
        if (outcome.skipped++ == 0) outcome.first_skipped = "line " + std::to_string(line_number) + ": " + why;
        break;
    }
  }
  outcome.counted = converter.counter();
  if (!out.Finish(&outcome.error)) return outcome;
  if (!in->error().empty()) {
    outcome.error = in->error();
    return outcome;
  }
  outcome.result = outcome.counted > 0;
  return outcome;
}

}  // namespace zuv::driver::sl
