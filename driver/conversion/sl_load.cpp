// SL load files to load files.
//
//   LOAD,@B,C8001234567890,:PASTA;,P129,R3;  -> 8001234567890|1|PASTA|3|1,29|0|0|0
//   LOAD,@R,N5,:FRUTTA;VERDURA,P100,V1,G2;   -> 5|FRUTTAVERDURA|1,00|0|0|1|2
//   LOAD,@P,C12,:PANE,P250;                  -> 12|PANE|2,50|0|0|0
// A record is the text from the first "LOAD" (any letter case) on, split at ","; its second
// element is the record type, each later element a one-letter tag and its value. Records that
// cannot be converted safely are not written: see docs/sl-conversion.md.
#include <array>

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
    if (UpperAscii(line[i]) == 'L' && UpperAscii(line[i + 1]) == 'O' && UpperAscii(line[i + 2]) == 'A' &&
        UpperAscii(line[i + 3]) == 'D')
      return i;
  }
  return std::string_view::npos;
}

// Value with every ";" removed.
void AssignWithoutSemicolons(std::string_view value, std::string* out) {
  out->clear();
  for (char c : value)
    if (c != ';') out->push_back(c);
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
    std::size_t first = line.find(',');
    if (first == std::string_view::npos) return LineKind::kOther;
    std::size_t second = line.find(',', first + 1);
    std::string_view type = TrimBlanks(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (!type.empty() && type.back() == ';') type = TrimBlanks(type.substr(0, type.size() - 1));
    if (type.size() != 2 || type[0] != '@' || UpperAscii(type[1]) != type_letter_) return LineKind::kOther;

    SetDefaults();
    why->clear();
    bool dropped = false;
    std::size_t start = second;
    while (start != std::string_view::npos && !dropped) {
      std::size_t comma = line.find(',', start + 1);
      std::string_view element = TrimBlanks(
          line.substr(start + 1, comma == std::string_view::npos ? comma : comma - start - 1));
      start = comma;
      if (element.size() < 2) continue;  // empty, or a tag without value
      dropped = !ApplyField(UpperAscii(element[0]), element.substr(1), why);
    }
    if (dropped) return LineKind::kDropped;
    if (table_ == Table::kArticles && barcode_.empty()) {
      *why = "barcode missing";
      return LineKind::kDropped;
    }
    if (table_ == Table::kDepartments && why->empty()) {
      if (vat_.empty()) *why = "VAT code missing";
      else if (group_.empty()) *why = "group missing";
    }
    if (!why->empty()) return LineKind::kNotWritten;
    WriteLine();
    return LineKind::kWritten;
  }

 private:
  void SetDefaults() {
    key_ = "1";
    description_ = " ";
    department_ = "1";
    for (auto& p : price_) p = "0";
    single_item_ = "0";
    vat_ = table_ == Table::kInternalPlu ? "0" : "";
    group_.clear();
    barcode_.clear();
    barcode_type_ = {};
  }

  // Notes a fault that keeps the record from being written; the first one is reported.
  void Fault(std::string* why, std::string text) {
    if (why->empty()) *why = std::move(text);
  }

  // A code, number or flag: ";" removed, leading blanks removed. A "|" would move every later
  // column of the load line, so such a value keeps the record from being written.
  void TakeCode(char tag, std::string_view value, std::string* target, std::string* why) {
    AssignWithoutSemicolons(value, &scratch_);
    *target = TrimLeadingBlanks(scratch_);
    if (target->find('|') != std::string::npos) Fault(why, std::string("\"|\" in field ") + tag + ": " + Shown(*target));
  }

  void TakePrice(char tag, std::string_view value, std::string* target, std::string* why) {
    AssignWithoutSemicolons(value, &scratch_);
    std::string_view cents = TrimLeadingBlanks(scratch_);
    target->clear();
    if (!AppendSlPrice(cents, target)) {
      *target = "0";
      Fault(why, std::string("price not readable in field ") + tag + ": " + Shown(cents));
    }
  }

  void TakeDescription(std::string_view value) {
    description_.clear();
    if (table_ == Table::kArticles) {
      if (!value.empty() && value.back() == ';') value.remove_suffix(1);
      AppendReplacing(value, '|', ' ', &description_);
    } else {
      AssignWithoutSemicolons(value, &scratch_);
      AppendReplacing(scratch_, '|', ' ', &description_);
    }
  }

  // Applies one tagged field; false when it drops the whole record (an article barcode of a
  // length the register does not know).
  bool ApplyField(char tag, std::string_view value, std::string* why) {
    switch (tag) {
      case ':': TakeDescription(value); return true;
      case 'P': TakePrice(tag, value, &price_[0], why); return true;
      case 'X': TakePrice(tag, value, &price_[1], why); return true;
      case 'W': TakePrice(tag, value, &price_[2], why); return true;
      default: break;
    }
    switch (table_) {
      case Table::kArticles:
        if (tag == 'C') return TakeBarcode(value, why);
        if (tag == 'R') TakeCode(tag, value, &department_, why);
        if (tag == 'B') TakeCode(tag, value, &single_item_, why);
        return true;
      case Table::kDepartments:
        if (tag == 'N') TakeCode(tag, value, &key_, why);
        if (tag == 'V') TakeCode(tag, value, &vat_, why);
        if (tag == 'G') TakeCode(tag, value, &group_, why);
        return true;
      case Table::kInternalPlu:
        if (tag == 'C' || tag == 'N') TakeCode(tag, value, &key_, why);
        if (tag == 'V') TakeCode(tag, value, &vat_, why);
        return true;
    }
    return true;
  }

  bool TakeBarcode(std::string_view value, std::string* why) {
    AssignWithoutSemicolons(value, &scratch_);
    // Trailing blanks go too: "C12345678 ;" is an 8-digit barcode, not a 9-character one.
    std::string_view code = TrimBlanks(scratch_);
    if (!code.empty() && code[0] == '0') {
      std::size_t nonzero = code.find_first_not_of('0');
      code.remove_prefix(nonzero == std::string_view::npos ? code.size() - 1 : nonzero);
    }
    barcode_type_ = BarcodeTypeOf(code);
    if (barcode_type_.empty()) {
      *why = "barcode of unsupported length " + std::to_string(code.size()) + ": " + Shown(code);
      return false;
    }
    barcode_ = code;
    if (barcode_.find('|') != std::string::npos) Fault(why, "\"|\" in field C: " + Shown(barcode_));
    return true;
  }

  void WriteLine() {
    std::string& o = out_.line();
    auto column = [&o](std::string_view v) {
      o.append(v);
      o.push_back('|');
    };
    if (table_ == Table::kArticles) {
      column(barcode_);
      column(barcode_type_);
      column(description_);
      column(department_);
      for (auto& p : price_) column(p);
      o.append(single_item_);
      return;
    }
    column(key_);
    column(description_);
    for (auto& p : price_) column(p);
    o.append(vat_);
    if (table_ == Table::kDepartments) {
      o.push_back('|');
      o.append(group_);
    }
  }

  Table table_;
  char type_letter_;
  BlockOutput& out_;
  // Columns of the current record.
  std::string key_, description_, department_, single_item_, vat_, group_, barcode_;
  std::array<std::string, 3> price_;
  std::string_view barcode_type_;
  std::string scratch_;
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
  out.line().append(HeaderOf(table));
  bool write_ok = out.EndLine();
  LoadConverter converter(table, out);
  std::string line, why;
  std::int64_t line_number = 0;
  while (write_ok && in->ReadLine(&line)) {
    ++line_number;
    LineKind kind = converter.Convert(line, &why);
    if (kind == LineKind::kWritten || kind == LineKind::kNotWritten) ++outcome.counted;
    if (kind == LineKind::kWritten) {
      ++outcome.written;
      write_ok = out.EndLine();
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
