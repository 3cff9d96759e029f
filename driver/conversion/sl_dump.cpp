// Download files to SL dump files.
//
// A record line of a download file (first field 42, 41 or 43) becomes one SL record:
//   42|TOT. PLU_BCR |12,000|45,60|2123456          -> RDUM,@B,N1,C2123456000000,Q12.000,V4560,B1,E,A1;
//   41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3   -> RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;
// Every other line (headers, other record kinds, blank lines) is passed over. A record whose
// fields cannot be taken safely is skipped and does not count: see docs/sl-conversion.md.
// Commas and semicolons of the fields copied become points: in an SL record the one separates
// fields and the other ends the record.
//
// Downloads hold millions of records, so a record costs one pass over its line, which finds
// the fields and makes every comma a point, and a few fixed-size moves of 16 bytes.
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
  std::size_t quantity, sold, key;
};

constexpr DumpLayout LayoutOf(Table table) {
  switch (table) {
    case Table::kArticles: return {"42", 42, "RDUM,@B,N", ",B1,E,A1;", 5, 2, 3, 4};
    case Table::kDepartments: return {"41", 41, "RDUM,@R,N", ",E,A1;", 6, 3, 4, 5};
    case Table::kInternalPlu: return {"43", 43, "RDUM,@P,N", ",E,A1;", 6, 3, 4, 5};
  }
  return {"42", 42, "RDUM,@B,N", ",B1,E,A1;", 5, 2, 3, 4};
}

constexpr std::size_t kDescription = 2;  // departments and PLUs
constexpr std::size_t kMaxFields = 7;    // enough to tell "too many" from "right"
// Bytes an SL record adds to the fields it copies: constants, running number, cents. The
// moves of 16 bytes may run past the record into BlockOutput::kOverrun.
constexpr std::size_t kRecordOverhead = 96;
// Bytes kept readable past the end of the turned line, for the moves of 16 bytes.
constexpr std::size_t kSlack = 16;

enum class LineKind { kOther, kConverted, kSkipped };

class DumpConverter {
 public:
  explicit DumpConverter(BlockOutput& out) : out_(out), turned_(64 + kSlack, '\0') {}

  // Converts one line; on kSkipped, *why says what was wrong.
  template <Table kTable>
  LineKind Convert(std::string_view line, std::string* why) {
    constexpr DumpLayout kLayout = LayoutOf(kTable);
    if (line.empty()) return LineKind::kOther;
    const std::size_t n = line.size();
    const char* const text = line.data();
    // Most lines of a download are records of one kind: "42|...". Other lines are told by
    // their first field alone, before their fields are looked for.
    const bool plain_code = n > 2 && text[0] == kLayout.code[0] && text[1] == kLayout.code[1] && text[2] == '|';
    if (plain_code && n < 64 && ConvertShort<kTable>(line)) return LineKind::kConverted;
    if (!plain_code && !IsRecordOfKind<kTable>(line.substr(0, FindByte(line, 0, '|')))) return LineKind::kOther;

    // Field k runs from start[k] to start[k + 1] - 1; the first kMaxFields are kept. Every
    // field is copied with its commas and semicolons made points, so the line is turned so as
    // a whole.
    std::size_t start[kMaxFields + 1];
    std::size_t count = 1;
    start[0] = 0;
    if (turned_.size() < n + kSlack) turned_.resize(2 * n + kSlack);
    ForEachByteCopyReplacing(line, '|', ',', ';', '.', turned_.data(), [&](std::size_t bar) {
      if (count < kMaxFields) start[count] = bar + 1;
      ++count;
    });
    if (count != kLayout.fields) {
      *why = (count < kLayout.fields ? "fields missing: " : "too many fields: ") + std::to_string(count);
      return LineKind::kSkipped;
    }
    start[count] = n + 1;
    auto field = [&](std::size_t k) {
      return TrimBlanks(std::string_view(text + start[k], start[k + 1] - 1 - start[k]));
    };
    const std::string_view quantity_field = field(kLayout.quantity);
    std::string_view quantity;
    if (!(quantity_field.size() <= 16 ? ReadDownloadQuantity(quantity_field, DigitBits(line, quantity_field), &quantity)
                                      : ReadDownloadQuantity(quantity_field, &quantity))) {
      *why = "quantity not readable: " + Shown(quantity_field);
      return LineKind::kSkipped;
    }
    const std::string_view sold = field(kLayout.sold);
    AmountDigits amount;
    if (!(sold.size() <= 16 ? ReadDownloadAmount(sold, DigitBits(line, sold), &amount)
                            : ReadDownloadAmount(sold, &amount))) {
      *why = "amount not readable: " + Shown(sold);
      return LineKind::kSkipped;
    }
    const std::string_view key = field(kLayout.key);
    std::string_view index = key;
    if (kTable == Table::kArticles
            ? key.empty()
            : !(key.size() <= 16 ? ReadDownloadIndex(key, DigitBits(line, key), &index) : ReadDownloadIndex(key, &index))) {
      *why = kTable == Table::kArticles ? std::string("barcode missing") : "number not readable: " + Shown(key);
      return LineKind::kSkipped;
    }
    WriteRecord<kTable>(line, index, quantity, kTable == Table::kArticles ? key : field(kDescription), amount, true);
    return LineKind::kConverted;
  }

  std::int64_t counter() const { return counter_; }
  bool write_ok() const { return write_ok_; }

 private:
  // Lines shorter than 64 bytes whose fields need no trimming: the separators are a mask of
  // the line, each test a mask of a field, every copy a move of 16 bytes (the reader lends
  // kLentSlack bytes after a line). True when the line was converted; false when the general
  // reading must tell (nothing was counted or written then).
  template <Table kTable>
  bool ConvertShort(std::string_view line) {
    constexpr DumpLayout kLayout = LayoutOf(kTable);
    constexpr std::size_t kFields = kLayout.fields;
    const char* const text = line.data();
    // Field k is [end[k - 1] + 1, end[k]), taking end[-1] as -1: the bars, then the line's end.
    // countr_zero gives 64 once no bar is left, and 64 is past any short line.
    const std::size_t n = line.size();
    std::uint64_t bars = MatchBits64(text, n, '|');
    std::size_t end[kFields];
#pragma GCC unroll 8
    for (std::size_t k = 0; k + 1 < kFields; ++k) {
      end[k] = static_cast<std::size_t>(std::countr_zero(bars));
      bars &= bars - 1;
    }
    if (bars != 0 || end[kFields - 2] >= n) return false;  // too many fields, or too few
    end[kFields - 1] = n;
    auto field = [&](std::size_t k) { return std::string_view(text + end[k - 1] + 1, end[k] - end[k - 1] - 1); };
    // The fields taken, which are all from the third on: no blank at either end (it would be
    // trimmed). An empty field has a bar at both places, or (the last one) a byte after the line
    // there: if that is a blank, the general reading tells.
    static_assert(kLayout.quantity >= 2 && kLayout.sold >= 2 && kLayout.key >= 2 && kDescription >= 2);
    bool blank = false;
#pragma GCC unroll 8
    for (std::size_t k = 2; k < kFields; ++k) blank |= (text[end[k - 1] + 1] == ' ') | (text[end[k] - 1] == ' ');
    if (blank) return false;
    // Those tested: at most 16 bytes long.
    const std::string_view quantity_field = field(kLayout.quantity), sold = field(kLayout.sold), key = field(kLayout.key);
    const std::string_view description = kTable == Table::kArticles ? key : field(kDescription);
    if (quantity_field.size() > 16 || sold.size() > 16 || key.size() > 16) return false;
    std::string_view quantity;
    if (!ReadDownloadQuantity(quantity_field, DigitBits16(quantity_field.data(), quantity_field.size()), &quantity))
      return false;
    AmountDigits amount;
    if (!ReadDownloadAmount(sold, DigitBits16(sold.data(), sold.size()), &amount)) return false;
    std::string_view index = key;
    if (kTable == Table::kArticles ? key.empty() : !ReadDownloadIndex(key, DigitBits16(key.data(), key.size()), &index))
      return false;
    WriteRecord<kTable>(line, index, quantity, description, amount, false);
    return true;
  }

  // Counts the record and writes it. The fields are views of line, whose bytes with commas
  // and semicolons made points are in turned_ when `turned`, else read with kLentSlack bytes
  // after the line. Department and PLU numbers are digits, and quantities hold no ";".
  template <Table kTable>
  [[gnu::always_inline]] void WriteRecord(std::string_view line, std::string_view key, std::string_view quantity,
                   std::string_view description, AmountDigits amount, bool turned) {
    constexpr DumpLayout kLayout = LayoutOf(kTable);
    auto turned_field = [&](std::string_view field) {
      return std::string_view(turned_.data() + (field.data() - line.data()), field.size());
    };
    auto copy = [&](std::string_view field, char* o) {
      return turned ? CopyInGroups(turned_field(field), o) : CopyInGroupsReplacing(field, ',', ';', '.', o);
    };
    auto copy_quantity = [&](std::string_view field, char* o) {
      return turned ? CopyInGroups(turned_field(field), o) : CopyInGroupsReplacing(field, ',', '.', o);
    };
    if (turned) amount.units = turned_.data() + (amount.units - line.data());  // digits are the same there
    CountRecord();
    char* o = out_.Room(line.size() + kRecordOverhead);
    o = Copy(kLayout.head, o);
    if constexpr (kTable == Table::kArticles) {
      o = CopyInGroups(std::string_view(counter_text_, counter_digits_), o);
      *o++ = ',';
      *o++ = 'C';
      o = copy(key, o);
      // Type-7 barcodes travel cut to 7 characters; the SL side wants all 13 back.
      if (key.size() == 7 && key[0] == '2') o = Copy("000000", o);
    } else {
      o = CopyInGroups(key, o);
      *o++ = ',';
      *o++ = ':';
      o = copy(description, o);
    }
    *o++ = ',';
    *o++ = 'Q';
    o = quantity.size() == 1 && quantity[0] == '0' ? Copy("0.000", o) : copy_quantity(quantity, o);
    *o++ = ',';
    *o++ = 'V';
    o = WriteCents(amount, o);
    o = Copy(kLayout.tail, o);
    write_ok_ = out_.EndLine(o);
  }

  // Adds one to the counter and to its decimal text, which articles carry as their number.
  void CountRecord() {
    ++counter_;
    std::size_t d = counter_digits_;
    while (d > 0 && counter_text_[d - 1] == '9') counter_text_[--d] = '0';
    if (d > 0) {
      ++counter_text_[d - 1];
    } else {
      std::memmove(counter_text_ + 1, counter_text_, counter_digits_);
      counter_text_[0] = '1';
      ++counter_digits_;
    }
  }

  template <Table kTable>
  static bool IsRecordOfKind(std::string_view field0) {
    constexpr DumpLayout kLayout = LayoutOf(kTable);
    if (field0 == kLayout.code || TrimBlanks(field0) == kLayout.code) return true;
    std::optional<double> value = regional::Parse(field0);
    return value && *value == kLayout.code_value;
  }

  BlockOutput& out_;
  std::int64_t counter_ = 0;
  char counter_text_[48] = {};  // decimal digits of counter_, and room to read 16 bytes past
  std::size_t counter_digits_ = 0;
  std::string turned_;  // the line with every comma and semicolon made a point, and kSlack bytes more
  bool write_ok_ = true;
};

template <Table kTable>
void ConvertLines(platform::TextReader& in, DumpConverter& converter, Outcome* outcome) {
  std::string_view line;
  std::string why;
  std::int64_t line_number = 0;
  while (converter.write_ok() && in.ReadLineView(&line)) {
    ++line_number;
    switch (converter.Convert<kTable>(line, &why)) {
      case LineKind::kOther: break;
      case LineKind::kConverted: ++outcome->written; break;
      case LineKind::kSkipped:
        if (outcome->skipped++ == 0) outcome->first_skipped = "line " + std::to_string(line_number) + ": " + why;
        break;
    }
  }
}

}  // namespace

Outcome ConvertDump(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut, bool InAppend) {
  Outcome outcome;
  if (!files.FileExists(sInp)) {
    outcome.error = sInp + ": file not found";
    return outcome;
  }
  std::unique_ptr<platform::TextReader> in = platform::ValueOrError(files.OpenRead(sInp), &outcome.error);
  if (!in) return outcome;
  OutputFile output = OpenOutput(files, sInp, sOut, InAppend ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate,
                                 &outcome.error);
  if (!output.writer) return outcome;

  BlockOutput out(*output.writer);
  DumpConverter converter(out);
  switch (table) {
    case Table::kArticles: ConvertLines<Table::kArticles>(*in, converter, &outcome); break;
    case Table::kDepartments: ConvertLines<Table::kDepartments>(*in, converter, &outcome); break;
    case Table::kInternalPlu: ConvertLines<Table::kInternalPlu>(*in, converter, &outcome); break;
  }
  outcome.counted = converter.counter();
  const std::string read_error = in->error();
  in.reset();  // closed before the output may take its place
  if (!output.Settle(read_error.empty(), outcome.counted)) {
    outcome.error = read_error;
    return outcome;
  }
  if (!out.Finish(&outcome.error)) return outcome;
  if (!read_error.empty()) {
    outcome.error = read_error;
    return outcome;
  }
  // A skipped record is a total the host would never see: the others are written, but the
  // conversion does not read as done.
  outcome.result = outcome.counted > 0 && outcome.skipped == 0;
  return outcome;
}

}  // namespace zuv::driver::sl
