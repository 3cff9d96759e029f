// Download files to SL dump files.
//
// A record line of a download file (first field 42, 41 or 43) becomes one SL record:
//   42|TOT. PLU_BCR |12,000|45,60|2123456          -> RDUM,@B,N1,C2123456000000,Q12.000,V4560,B1,E,A1;
//   41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3   -> RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;
// Every other line (headers, other record kinds, blank lines) is passed over. A record whose
// fields cannot be taken safely is skipped and does not count: see docs/sl-conversion.md.
#include <cstring>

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
  std::string_view tail;  // end of every SL record
  std::size_t fields;     // fields of a record line of the download
  std::size_t quantity, sold;
};

constexpr DumpLayout LayoutOf(Table table) {
  switch (table) {
    case Table::kArticles: return {"42", 42, "RDUM,@B,N", ",B1,E,A1;", 5, 2, 3};
    case Table::kDepartments: return {"41", 41, "RDUM,@R,N", ",E,A1;", 6, 3, 4};
    case Table::kInternalPlu: return {"43", 43, "RDUM,@P,N", ",E,A1;", 6, 3, 4};
  }
  return {"42", 42, "RDUM,@B,N", ",B1,E,A1;", 5, 2, 3};
}

// Field positions shared by the two layouts of download files.
constexpr std::size_t kArticleBarcode = 4;
constexpr std::size_t kDescription = 2;
constexpr std::size_t kIndex = 5;
constexpr std::size_t kMaxFields = 7;  // enough to tell "too many" from "right"
// Bytes an SL record adds to the fields it copies: constants, running number, cents, CR LF.
constexpr std::size_t kRecordOverhead = 96;

enum class LineKind { kOther, kConverted, kSkipped };

class DumpConverter {
 public:
  DumpConverter(Table table, BlockOutput& out) : table_(table), layout_(LayoutOf(table)), out_(out) {}

  // Converts one line; on kSkipped, *why says what was wrong.
  LineKind Convert(std::string_view line, std::string* why) {
    if (line.empty()) return LineKind::kOther;
    const std::size_t n = line.size();
    std::size_t bar = FindByte(line, 0, '|');
    if (!IsRecordOfKind(line.substr(0, bar))) return LineKind::kOther;

    // Field k runs from start[k] to start[k + 1] - 1.
    std::size_t start[kMaxFields + 1];
    std::size_t count = 1;
    start[0] = 0;
    for (; bar < n; bar = FindByte(line, bar + 1, '|')) {
      if (count < kMaxFields) start[count] = bar + 1;
      ++count;
    }
    if (count != layout_.fields) {
      *why = (count < layout_.fields ? "fields missing: " : "too many fields: ") + std::to_string(count);
      return LineKind::kSkipped;
    }
    start[count] = n + 1;
    auto field = [&](std::size_t k) { return TrimBlanks(line.substr(start[k], start[k + 1] - 1 - start[k])); };

    std::string_view quantity = field(layout_.quantity);
    if (!IsRegionalNumber(quantity)) {
      *why = "quantity not readable: " + Shown(quantity);
      return LineKind::kSkipped;
    }
    std::string_view sold = field(layout_.sold);
    std::optional<std::int64_t> cents = ReadDownloadAmountCents(sold);
    if (!cents) {
      *why = "amount not readable: " + Shown(sold);
      return LineKind::kSkipped;
    }
    std::string_view key = field(table_ == Table::kArticles ? kArticleBarcode : kIndex);
    if (table_ == Table::kArticles ? key.empty() : !IsRegionalNumber(key)) {
      *why = table_ == Table::kArticles ? std::string("barcode missing") : "number not readable: " + Shown(key);
      return LineKind::kSkipped;
    }

    CountRecord();
    char* o = out_.Room(n + kRecordOverhead);
    o = Copy(layout_.head, o);
    if (table_ == Table::kArticles) {
      o = Copy(std::string_view(counter_text_ + sizeof counter_text_ - counter_digits_, counter_digits_), o);
      *o++ = ',';
      *o++ = 'C';
      o = CopyReplacing(key, ',', '.', o);
      // Type-7 barcodes travel cut to 7 characters; the SL side wants all 13 back.
      if (key.size() == 7 && key[0] == '2') o = Copy("000000", o);
    } else {
      o = CopyReplacing(key, ',', '.', o);
      *o++ = ',';
      *o++ = ':';
      o = CopyReplacing(field(kDescription), ',', '.', o);
    }
    *o++ = ',';
    *o++ = 'Q';
    o = quantity == "0" ? Copy("0.000", o) : CopyReplacing(quantity, ',', '.', o);
    *o++ = ',';
    *o++ = 'V';
    o = WriteInteger(*cents, o);
    o = Copy(layout_.tail, o);
    write_ok_ = out_.EndLine(o);
    return LineKind::kConverted;
  }

  std::int64_t counter() const { return counter_; }
  bool write_ok() const { return write_ok_; }

 private:
  // Adds one to the counter and to its decimal text, which articles carry as their number.
  void CountRecord() {
    ++counter_;
    char* end = counter_text_ + sizeof counter_text_;
    char* d = end - 1;
    while (d >= end - counter_digits_ && *d == '9') *d-- = '0';
    if (d < end - counter_digits_) {
      *d = '1';
      ++counter_digits_;
    } else {
      ++*d;
    }
  }

  bool IsRecordOfKind(std::string_view field0) const {
    if (field0 == layout_.code || TrimBlanks(field0) == layout_.code) return true;
    std::optional<double> value = regional::Parse(field0);
    return value && *value == layout_.code_value;
  }

  Table table_;
  DumpLayout layout_;
  BlockOutput& out_;
  std::int64_t counter_ = 0;
  char counter_text_[24] = {};  // right-aligned decimal digits of counter_
  std::size_t counter_digits_ = 0;
  bool write_ok_ = true;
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
  while (converter.write_ok() && in->ReadLine(&line)) {
    ++line_number;
    switch (converter.Convert(line, &why)) {
      case LineKind::kOther: break;
      case LineKind::kConverted: ++outcome.written; break;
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
