// SL load files to load files.
//
//   LOAD,@B,C8001234567890,:PASTA;,P129,R3;  -> 8001234567890|1|PASTA|3|1,29|0|0|0
//   LOAD,@R,N5,:FRUTTA;VERDURA,P100,V1,G2;   -> 5|FRUTTAVERDURA|1,00|0|0|1|2
//   LOAD,@P,C12,:PANE,P250;                  -> 12|PANE|2,50|0|0|0
// A record is the text from the first "LOAD" (any letter case) on, split at ","; its second
// element is the record type, each later element a one-letter tag and its value. Records that
// cannot be converted safely are not written: see docs/sl-conversion.md.
#include <cstring>

#include "common/regional.h"
#include "driver/conversion/sl_convert.h"
#include "driver/conversion/sl_numbers.h"
#include "driver/conversion/sl_output.h"
#include "driver/conversion/sl_text.h"

namespace zuv::driver::sl {
namespace {

std::string_view HeaderOf(Table table) {
  switch (table) {
    case Table::kArticles:
      return "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem";
    case Table::kDepartments: return "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group";
    case Table::kInternalPlu: return "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode";
  }
  return {};
}

char TypeLetterOf(Table table) {
  switch (table) {
    case Table::kArticles: return 'B';
    case Table::kDepartments: return 'R';
    case Table::kInternalPlu: return 'P';
  }
  return 'B';
}

// Position of the first "LOAD" in any letter case, or npos.
std::size_t FindLoad(std::string_view line) {
  for (std::size_t i = 0; i + 4 <= line.size(); ++i) {
    if ((line[i] | 0x20) == 'l' && (line[i + 1] | 0x20) == 'o' && (line[i + 2] | 0x20) == 'a' &&
        (line[i + 3] | 0x20) == 'd')
      return i;
  }
  return std::string_view::npos;
}

// Barcode type by the length of the barcode (leading zeros dropped), or nothing when the
// register has no such barcode.
std::string_view BarcodeTypeOf(std::string_view barcode) {
  switch (barcode.size()) {
    case 8: return "2";
    case 9: return "6";
    case 12: return "3";
    case 13: {
      // In-store barcodes: "2", a 6-digit code, five zeros where a weight or price could go.
      if (barcode[0] != '2') return "1";
      std::optional<double> middle = regional::Parse(barcode.substr(7, 5));
      return middle && *middle == 0 ? "7" : "1";
    }
    default: return {};
  }
}

enum class LineKind { kOther, kWritten, kNotWritten, kDropped };

// Columns of the load lines, in file order.
enum Column { kKey, kBarcodeType, kDescription, kDepartment, kPrice1, kPrice2, kPrice3, kSingleItem, kVat, kGroup, kColumns };

constexpr Column kArticleColumns[] = {kKey, kBarcodeType, kDescription, kDepartment, kPrice1, kPrice2, kPrice3, kSingleItem};
constexpr Column kDepartmentColumns[] = {kKey, kDescription, kPrice1, kPrice2, kPrice3, kVat, kGroup};
constexpr Column kPluColumns[] = {kKey, kDescription, kPrice1, kPrice2, kPrice3, kVat};

class LoadConverter {
 public:
  LoadConverter(Table table, BlockOutput& out) : table_(table), type_letter_(TypeLetterOf(table)), out_(out) {}

  // Converts one line. kNotWritten records count, kDropped ones do not; both set *why.
  LineKind Convert(std::string_view line, std::string* why) {
    if (line.empty()) return LineKind::kOther;
    std::size_t load = FindLoad(line);
    if (load == std::string_view::npos) return LineKind::kOther;
    line.remove_prefix(load);

    // The record type is the element after "LOAD". A type letter elsewhere in the line (in a
    // description, say) does not make a record of another table ours.
    std::size_t first = FindByte(line, 4, ',');
    if (first == line.size()) return LineKind::kOther;
    std::size_t second = FindByte(line, first + 1, ',');
    if (second == line.size()) second = std::string_view::npos;
    std::string_view type = TrimBlanks(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (!type.empty() && type.back() == ';') type = TrimBlanks(type.substr(0, type.size() - 1));
    if (type.size() != 2 || type[0] != '@' || UpperAscii(type[1]) != type_letter_) return LineKind::kOther;

    // Changed values are built in the arena, which never takes more than twice the line; it
    // does not grow while a record is read, so the columns may point into it.
    if (arena_.size() < 2 * line.size() + 64) arena_.resize(2 * line.size() + 64);
    arena_used_ = 0;
    line_has_bar_ = Has(line, '|');
    SetDefaults();
    why->clear();
    bool dropped = false;
    for (std::size_t start = second; start != std::string_view::npos && !dropped;) {
      std::size_t comma = FindByte(line, start + 1, ',');
      std::string_view element = TrimBlanks(line.substr(start + 1, comma - start - 1));
      start = comma < line.size() ? comma : std::string_view::npos;
      if (element.size() < 2) continue;  // empty, or a tag without value
      dropped = !ApplyField(UpperAscii(element[0]), element.substr(1), why);
    }
    if (dropped) return LineKind::kDropped;
    if (table_ == Table::kArticles && col_[kKey].empty()) {
      *why = "barcode missing";
      return LineKind::kDropped;
    }
    if (table_ == Table::kDepartments && why->empty()) {
      if (col_[kVat].empty()) *why = "VAT code missing";
      else if (col_[kGroup].empty()) *why = "group missing";
    }
    if (!why->empty()) return LineKind::kNotWritten;
    WriteLine();
    return LineKind::kWritten;
  }

 private:
  void SetDefaults() {
    col_[kKey] = table_ == Table::kArticles ? "" : "1";
    col_[kBarcodeType] = "";
    col_[kDescription] = " ";
    col_[kDepartment] = "1";
    col_[kPrice1] = col_[kPrice2] = col_[kPrice3] = "0";
    col_[kSingleItem] = "0";
    col_[kVat] = table_ == Table::kInternalPlu ? "0" : "";
    col_[kGroup] = "";
  }

  // Notes a fault that keeps the record from being written; the first one is reported.
  static void Fault(std::string* why, std::string text) {
    if (why->empty()) *why = std::move(text);
  }

  // The value with every ";" removed: the value itself when it has none, else a copy.
  std::string_view WithoutSemicolons(std::string_view value) {
    if (!Has(value, ';')) return value;
    char* begin = arena_.data() + arena_used_;
    char* o = begin;
    for (char c : value)
      if (c != ';') *o++ = c;
    return Keep(begin, o);
  }

  std::string_view Keep(char* begin, char* end) {
    arena_used_ += static_cast<std::size_t>(end - begin);
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  }

  // A code, number or flag: ";" removed, leading blanks removed. A "|" would move every later
  // column of the load line, so such a value keeps the record from being written.
  void TakeCode(char tag, std::string_view value, Column column, std::string* why) {
    col_[column] = TrimLeadingBlanks(WithoutSemicolons(value));
    if (line_has_bar_ && Has(col_[column], '|'))
      Fault(why, std::string("\"|\" in field ") + tag + ": " + Shown(col_[column]));
  }

  void TakePrice(char tag, std::string_view value, Column column, std::string* why) {
    std::string_view cents = TrimLeadingBlanks(WithoutSemicolons(value));
    char* begin = prices_[column - kPrice1];
    char* end = WriteSlPrice(cents, begin);
    if (!end) {
      Fault(why, std::string("price not readable in field ") + tag + ": " + Shown(cents));
      return;
    }
    col_[column] = std::string_view(begin, static_cast<std::size_t>(end - begin));
  }

  void TakeDescription(std::string_view value) {
    if (table_ == Table::kArticles) {
      if (!value.empty() && value.back() == ';') value.remove_suffix(1);
    } else {
      value = WithoutSemicolons(value);
    }
    if (line_has_bar_ && Has(value, '|')) {
      char* begin = arena_.data() + arena_used_;
      value = Keep(begin, CopyReplacing(value, '|', ' ', begin));
    }
    col_[kDescription] = value;
  }

  // Applies one tagged field; false when it drops the whole record (an article barcode of a
  // length the register does not know).
  bool ApplyField(char tag, std::string_view value, std::string* why) {
    switch (tag) {
      case ':': TakeDescription(value); return true;
      case 'P': TakePrice(tag, value, kPrice1, why); return true;
      case 'X': TakePrice(tag, value, kPrice2, why); return true;
      case 'W': TakePrice(tag, value, kPrice3, why); return true;
      default: break;
    }
    switch (table_) {
      case Table::kArticles:
        if (tag == 'C') return TakeBarcode(value, why);
        if (tag == 'R') TakeCode(tag, value, kDepartment, why);
        if (tag == 'B') TakeCode(tag, value, kSingleItem, why);
        return true;
      case Table::kDepartments:
        if (tag == 'N') TakeCode(tag, value, kKey, why);
        if (tag == 'V') TakeCode(tag, value, kVat, why);
        if (tag == 'G') TakeCode(tag, value, kGroup, why);
        return true;
      case Table::kInternalPlu:
        if (tag == 'C' || tag == 'N') TakeCode(tag, value, kKey, why);
        if (tag == 'V') TakeCode(tag, value, kVat, why);
        return true;
    }
    return true;
  }

  bool TakeBarcode(std::string_view value, std::string* why) {
    // Trailing blanks go too: "C12345678 ;" is an 8-digit barcode, not a 9-character one.
    std::string_view code = TrimBlanks(WithoutSemicolons(value));
    if (!code.empty() && code[0] == '0') {
      std::size_t nonzero = code.find_first_not_of('0');
      code.remove_prefix(nonzero == std::string_view::npos ? code.size() - 1 : nonzero);
    }
    std::string_view type = BarcodeTypeOf(code);
    if (type.empty()) {
      *why = "barcode of unsupported length " + std::to_string(code.size()) + ": " + Shown(code);
      return false;
    }
    col_[kKey] = code;
    col_[kBarcodeType] = type;
    if (line_has_bar_ && Has(code, '|')) Fault(why, "\"|\" in field C: " + Shown(code));
    return true;
  }

  void WriteLine() {
    const Column* columns = kArticleColumns;
    std::size_t count = std::size(kArticleColumns);
    if (table_ == Table::kDepartments) columns = kDepartmentColumns, count = std::size(kDepartmentColumns);
    if (table_ == Table::kInternalPlu) columns = kPluColumns, count = std::size(kPluColumns);
    std::size_t length = count;
    for (std::size_t i = 0; i < count; ++i) length += col_[columns[i]].size();
    char* o = out_.Room(length);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) *o++ = '|';
      o = Copy(col_[columns[i]], o);
    }
    write_ok_ = out_.EndLine(o);
  }

 public:
  bool write_ok() const { return write_ok_; }

 private:
  Table table_;
  char type_letter_;
  BlockOutput& out_;
  // Columns of the current record: views into the line, into the arena, or constants.
  std::string_view col_[kColumns];
  std::string arena_;
  std::size_t arena_used_ = 0;
  char prices_[3][24];
  bool line_has_bar_ = false;  // no value needs looking at for "|" when the line has none
  bool write_ok_ = true;
};

}  // namespace

Outcome ConvertLoad(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut) {
  Outcome outcome;
  if (!files.FileExists(sInp)) {
    outcome.error = sInp + ": file not found";
    return outcome;
  }
  std::unique_ptr<platform::TextReader> in = files.OpenRead(sInp, &outcome.error);
  if (!in) return outcome;
  std::unique_ptr<platform::TextWriter> writer =
      files.OpenWrite(sOut, platform::WriteMode::kTruncate, &outcome.error);
  if (!writer) return outcome;

  BlockOutput out(*writer);
  LoadConverter converter(table, out);
  bool header_ok = out.WriteLine(HeaderOf(table));
  std::string line, why;
  std::int64_t line_number = 0;
  while (header_ok && converter.write_ok() && in->ReadLine(&line)) {
    ++line_number;
    LineKind kind = converter.Convert(line, &why);
    if (kind == LineKind::kWritten || kind == LineKind::kNotWritten) ++outcome.counted;
    if (kind == LineKind::kWritten) {
      ++outcome.written;
    } else if (kind != LineKind::kOther && outcome.skipped++ == 0) {
      outcome.first_skipped = "line " + std::to_string(line_number) + ": " + why;
    }
  }
  if (!out.Finish(&outcome.error)) return outcome;
  if (!in->error().empty()) {
    outcome.error = in->error();
    return outcome;
  }
  outcome.result = outcome.counted > 0;
  return outcome;
}

}  // namespace zuv::driver::sl
