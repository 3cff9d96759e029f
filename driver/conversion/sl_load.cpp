// SL load files to load files.
//
//   LOAD,@B,C8001234567890,:PASTA;,P129,R3;  -> 8001234567890|1|PASTA|3|1,29|0|0|0
//   LOAD,@R,N5,:FRUTTA;VERDURA,P100,V1,G2;   -> 5|FRUTTAVERDURA|1,00|0|0|1|2
//   LOAD,@P,C12,:PANE,P250;                  -> 12|PANE|2,50|0|0|0
// A record is the text from the first "LOAD" (any letter case) on, split at ","; its second
// element is the record type, each later element a one-letter tag and its value. Records that
// cannot be converted safely are not written: see docs/sl-conversion.md.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <cstring>

#include "common/input_bounds.h"
#include "common/regional.h"
#include "driver/conversion/sl_convert.h"
#include "driver/conversion/sl_numbers.h"
#include "driver/conversion/sl_output.h"
#include "driver/conversion/sl_text.h"

namespace zuv::driver::sl {
namespace {

constexpr std::string_view HeaderOf(Table table) {
  switch (table) {
    case Table::kArticles:
      return "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem";
    case Table::kDepartments: return "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group";
    case Table::kInternalPlu: return "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode";
  }
  return {};
}

constexpr char TypeLetterOf(Table table) {
  switch (table) {
    case Table::kArticles: return 'B';
    case Table::kDepartments: return 'R';
    case Table::kInternalPlu: return 'P';
  }
  return 'B';
}

// Position of the first "LOAD" in any letter case, or npos.
[[gnu::noinline]] std::size_t FindLoadAfterStart(std::string_view line) {
  for (std::size_t i = 1; i + 4 <= line.size(); ++i) {
    if ((line[i] | 0x20) == 'l' && (line[i + 1] | 0x20) == 'o' && (line[i + 2] | 0x20) == 'a' &&
        (line[i + 3] | 0x20) == 'd')
      return i;
  }
  return std::string_view::npos;
}

[[gnu::always_inline]] inline std::size_t FindLoad(std::string_view line) {
  // Records mostly begin with it: their first four bytes are looked at together.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint32_t kLoad = 'l' | 'o' << 8 | 'a' << 16 | std::uint32_t{'d'} << 24;
  if (line.size() < 4) return std::string_view::npos;
  std::uint32_t head;
  std::memcpy(&head, line.data(), 4);
  return (head | 0x20202020u) == kLoad ? 0 : FindLoadAfterStart(line);
}

bool IsDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Column values that are constants, with 16 bytes readable from their start (CopyInGroups).
struct Constant {
  char text[17];
  std::size_t size;
  constexpr std::string_view view() const { return {text, size}; }
};
constexpr Constant kEmpty{"", 0}, kBlank{" ", 1}, kZero{"0", 1}, kOne{"1", 1};
constexpr Constant kType1{"1", 1}, kType2{"2", 1}, kType3{"3", 1}, kType6{"6", 1}, kType7{"7", 1};

// Barcode type by the length of the barcode (leading zeros dropped), or nothing when the
// register has no such barcode.
std::string_view BarcodeTypeOf(std::string_view barcode) {
  switch (barcode.size()) {
    case 8: return kType2.view();
    case 9: return kType6.view();
    case 12: return kType3.view();
    case 13: {
      // In-store barcodes: "2", a 6-digit code, five zeros where a weight or price could go.
      if (barcode[0] != '2') return kType1.view();
      std::string_view middle = barcode.substr(7, 5);
      if (IsDigits(middle)) return middle == "00000" ? kType7.view() : kType1.view();
      std::optional<double> value = regional::Parse(middle);  // "0,000" and the like
      return value && *value == 0 ? kType7.view() : kType1.view();
    }
    default: return {};
  }
}

enum class LineKind { kOther, kWritten, kNotWritten, kDropped };

// Columns of the load lines, in file order.
enum Column { kKey, kBarcodeType, kDescription, kDepartment, kPrice1, kPrice2, kPrice3, kSingleItem, kVat, kGroup, kColumns };

template <Table kTable>
constexpr auto kColumnsOf = std::to_array<Column>({kKey, kBarcodeType, kDescription, kDepartment, kPrice1, kPrice2, kPrice3, kSingleItem});
template <>
constexpr auto kColumnsOf<Table::kDepartments> = std::to_array<Column>({kKey, kDescription, kPrice1, kPrice2, kPrice3, kVat, kGroup});
template <>
constexpr auto kColumnsOf<Table::kInternalPlu> = std::to_array<Column>({kKey, kDescription, kPrice1, kPrice2, kPrice3, kVat});

// What the tag of an element does in the records of a table.
enum class Action : std::uint8_t {
  kNone, kDescription, kPrice1, kPrice2, kPrice3, kBarcode, kKey, kDepartment, kSingleItem, kVat, kGroup
};

// The action of every tag byte, in either letter case: one load instead of a letter-case step
// and a chain of comparisons for each element of millions of records.
template <Table kTable>
constexpr std::array<Action, 256> ActionsOf() {
  std::array<Action, 256> actions{};
  for (int byte = 0; byte < 256; ++byte) {
    const int tag = byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
    Action action = Action::kNone;
    if (tag == ':') action = Action::kDescription;
    if (tag == 'P') action = Action::kPrice1;
    if (tag == 'X') action = Action::kPrice2;
    if (tag == 'W') action = Action::kPrice3;
    if constexpr (kTable == Table::kArticles) {
      if (tag == 'C') action = Action::kBarcode;
      if (tag == 'R') action = Action::kDepartment;
      if (tag == 'B') action = Action::kSingleItem;
    } else if constexpr (kTable == Table::kDepartments) {
      if (tag == 'N') action = Action::kKey;
      if (tag == 'V') action = Action::kVat;
      if (tag == 'G') action = Action::kGroup;
    } else {
      if (tag == 'C' || tag == 'N') action = Action::kKey;
      if (tag == 'V') action = Action::kVat;
    }
    actions[static_cast<std::size_t>(byte)] = action;
  }
  return actions;
}

template <Table kTable>
constexpr std::array<Action, 256> kActionsOf = ActionsOf<kTable>();

// Marks of a record: its elements end at a comma; a ";" is taken out of most values; a "|"
// must not reach a column.
constexpr int kComma = 0, kSemicolon = 1, kBar = 2;

class LoadConverter {
 public:
  explicit LoadConverter(BlockOutput& out) : out_(out) {}

  // Converts one line. kNotWritten records count, kDropped ones do not; both set *why.
  // The short clean records are read in line; the others by calls.
  template <Table kTable>
  [[gnu::always_inline]] LineKind Convert(std::string_view line, std::string* why) {
    std::size_t load = FindLoad(line);
    if (load == std::string_view::npos) return LineKind::kOther;
    line.remove_prefix(load);
    if (line.size() < 64) {
      if (const LineKind kind = ConvertShort<kTable>(line, why); kind != LineKind::kOther) return kind;
    }
    return ConvertGeneral<kTable>(line, why);
  }

  bool write_ok() const { return write_ok_; }

 private:
  // A record from "LOAD" on, read the general way.
  template <Table kTable>
  [[gnu::noinline]] LineKind ConvertGeneral(std::string_view line, std::string* why) {
    // The record type is the element after "LOAD". A type letter elsewhere in the line (in a
    // description, say) does not make a record of another table ours.
    std::size_t first = FindByte(line, 4, ',');
    if (first == line.size()) return LineKind::kOther;
    std::size_t second = FindByte(line, first + 1, ',');
    if (second == line.size()) second = std::string_view::npos;
    std::string_view type = TrimBlanks(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (!type.empty() && type.back() == ';') type = TrimBlanks(type.substr(0, type.size() - 1));
    if (type.size() != 2 || type[0] != '@' || UpperAscii(type[1]) != TypeLetterOf(kTable)) return LineKind::kOther;

    // The columns are views of the marked copy of the line, of the arena, of the prices or of
    // constants: all of them with 16 bytes readable behind. Changed values are built in the
    // arena, which never takes more than twice the line; it does not grow while a record is
    // read, so the columns may point into it.
    line_has_bar_ = marks_.Take(line);
    const std::size_t n = line.size();
    if (arena_.size() < 2 * n + 64) arena_.resize(2 * n + 64);
    arena_used_ = 0;
    SetDefaults<kTable>();
    why->clear();
    const char* const text = text_ = marks_.data();
    for (std::size_t from = second + 1; second != std::string_view::npos;) {
      const std::size_t comma = marks_.Next(kComma, from);
      std::size_t to = comma;
      if (from < to && (text[from] == ' ' || text[to - 1] == ' ')) {
        while (from < to && text[from] == ' ') ++from;
        while (to > from && text[to - 1] == ' ') --to;
      }
      // Two bytes at least: a tag without value, or nothing, is passed over.
      if (to - from >= 2 && !ApplyField<kTable, false>(text[from], from + 1, to, why))
        return LineKind::kDropped;
      if (comma == n) break;
      from = comma + 1;
    }
    return Finish<kTable>(why);
  }

  // Records (from "LOAD" on) shorter than 64 bytes with no "|", no ";" but at the end of an
  // element and no blank that would be trimmed: the separators are masks of the line, and the
  // values are taken as they stand, with moves of 16 bytes (the reader lends kLentSlack bytes
  // after a line). Their values, ";" taken off, have no blank at either end. kOther when the general reading must tell. (A plain enum, not an optional:
  // GCC builds an optional result in memory and reads it back whole, a stall on every line.)
  template <Table kTable>
  [[gnu::always_inline]] LineKind ConvertShort(std::string_view line, std::string* why) {
    const char* const text = line.data();
    const std::size_t n = line.size();
    const LineBits64 bits = MatchBits64x4<',', ';', ' ', '|'>(text, n);
    if (bits.d) return LineKind::kOther;
    // The record type is the element after the first comma after "LOAD": "@B" or "@B;".
    std::uint64_t commas = bits.a & ~std::uint64_t{0xF};
    if (!commas) return LineKind::kOther;
    const std::size_t first = static_cast<std::size_t>(std::countr_zero(commas));
    commas &= commas - 1;
    if (!commas) return LineKind::kOther;
    const std::size_t second = static_cast<std::size_t>(std::countr_zero(commas));
    commas &= commas - 1;
    const std::size_t type_size = second - first - 1;
    if (!(type_size == 2 || (type_size == 3 && text[first + 3] == ';')) || text[first + 1] != '@' ||
        UpperAscii(text[first + 2]) != TypeLetterOf(kTable))
      return LineKind::kOther;
    // In the elements: a ";" only as their last byte; no blank first or last, none first in a
    // value, none before a ";".
    const std::uint64_t after = ~((std::uint64_t{2} << second) - 1);
    const std::uint64_t ends = bits.a | std::uint64_t{1} << n;
    if ((bits.b & ~(ends >> 1) & after) != 0 ||
        (bits.c & (bits.a << 1 | ends >> 1 | bits.a << 2 | bits.b >> 1) & after) != 0)
      return LineKind::kOther;

    if (WriteLaidOut<kTable>(text, n, second, commas)) return LineKind::kWritten;
    return ConvertShortByElements<kTable>(text, n, second, commas, why);
  }

  // A short clean record (see ConvertShort) applied element by element.
  template <Table kTable>
  [[gnu::noinline]] LineKind ConvertShortByElements(const char* text, std::size_t n, std::size_t second,
                                                    std::uint64_t commas, std::string* why) {
    text_ = text;
    line_has_bar_ = false;
    arena_used_ = 0;
    SetDefaults<kTable>();
    why->clear();
    for (std::size_t from = second + 1;;) {
      const std::size_t to = commas ? static_cast<std::size_t>(std::countr_zero(commas)) : n;
      if (to - from >= 2 && !ApplyField<kTable, true>(text[from], from + 1, to, why))
        return LineKind::kDropped;
      if (!commas) break;
      commas &= commas - 1;
      from = to + 1;
    }
    return Finish<kTable>(why);
  }

  // A short clean record (see ConvertShort) by the layout of its elements: SL hosts write
  // every record of a file with the same tags in the same order, so which element fills which
  // column is worked out once for each layout (Plan), not for each element of each record.
  // The load line is written from the elements straight into the output, prices formatted in
  // place. Only records that are written whole are done here: a layout with a repeated tag,
  // an element without a value, more than kLaidOut elements, a value that is refused or a
  // column that must be present and is not, return false having written nothing, and the
  // reading element by element (which finds the first fault in element order) tells.
  // commas: the commas after the record type; second: the one before them.
  template <Table kTable>
  [[gnu::always_inline]] bool WriteLaidOut(const char* text, std::size_t n, std::size_t second, std::uint64_t commas) {
    // Elements of fewer than two bytes (commas one or two apart, or at the end of the line)
    // are for the element by element reading, which passes them over. The others are noted
    // by where their value lies, their tags packed together as the key of their layout.
    const std::uint64_t ends = commas | std::uint64_t{1} << n;
    const std::uint64_t cuts = ends | std::uint64_t{1} << second;
    if ((cuts & (cuts >> 1 | cuts >> 2)) != 0) return false;
    Elements elements;
    elements.text = text;
    std::uint64_t tags = 0, rest = ends;
    std::size_t count = 0;
    for (std::size_t from = second + 1;;) {
      const std::size_t to = static_cast<std::size_t>(std::countr_zero(rest));
      elements.begin[count] = static_cast<std::uint8_t>(from + 1);
      elements.size[count] = static_cast<std::uint8_t>(to - from - 1 - (text[to - 1] == ';'));
      ++count;
      tags = tags << 8 | static_cast<unsigned char>(text[from]);  // the last element's tag lowest
      if (to == n) break;
      rest &= rest - 1;
      from = to + 1;
    }
    if (count > kLaidOut) return false;
    tags |= std::uint64_t{count} << 56;
    if (tags != layout_.tags) Plan<kTable>(tags, count);
    if (!layout_.usable) return false;
    const std::int8_t* const element = layout_.element;

    std::string_view key = kTable == Table::kArticles ? kEmpty.view() : kOne.view(), type;
    if constexpr (kTable == Table::kArticles) {
      key = elements.Value(element[kKey]);
      if (!key.empty() && key[0] == '0') {
        const std::size_t nonzero = key.find_first_not_of('0');
        key.remove_prefix(nonzero == std::string_view::npos ? key.size() - 1 : nonzero);
      }
      type = BarcodeTypeOf(key);
      if (type.empty()) return false;
    } else if (element[kKey] >= 0) {
      // A number of plain digits; anything else is for the element by element reading to refuse.
      key = elements.Value(element[kKey]);
      if (key.empty() || key.size() > 16 || DigitBits16(key.data(), key.size()) != (1u << key.size()) - 1) return false;
    }
    if constexpr (kTable == Table::kDepartments) {
      if (elements.Value(element[kVat]).empty() || elements.Value(element[kGroup]).empty()) return false;
    }

    // Values come from the line (under 64 bytes); a price grows by its comma and zeros, or
    // to at most 20 bytes when the regional rules read it.
    char* o = out_.Room(kShortLineRoom);
    o = CopyInGroups(key, o);
    *o++ = '|';
    if constexpr (kTable == Table::kArticles) {
      o = CopyInGroups(type, o);
      *o++ = '|';
    }
    o = elements.WriteCode(element[kDescription], kBlank, o);
    if constexpr (kTable == Table::kArticles) o = elements.WriteCode(element[kDepartment], kOne, o);
    if (!(o = elements.WritePrice(element[kPrice1], o)) || !(o = elements.WritePrice(element[kPrice2], o)) ||
        !(o = elements.WritePrice(element[kPrice3], o)))
      return false;
    if constexpr (kTable == Table::kArticles) o = elements.WriteCode(element[kSingleItem], kZero, o);
    if constexpr (kTable == Table::kDepartments) {
      o = elements.WriteCode(element[kVat], kEmpty, o);
      o = elements.WriteCode(element[kGroup], kEmpty, o);
    }
    if constexpr (kTable == Table::kInternalPlu) o = elements.WriteCode(element[kVat], kZero, o);
    write_ok_ = out_.EndLine(o - 1);  // no "|" after the last column
    return true;
  }

  // Works out the layout of records with these tags (as WriteLaidOut packs them).
  template <Table kTable>
  [[gnu::noinline]] void Plan(std::uint64_t tags, std::size_t count) {
    layout_.tags = tags;
    layout_.usable = true;
    for (std::int8_t& element : layout_.element) element = -1;
    for (std::size_t i = 0; i < count; ++i) {
      const Action action = kActionsOf<kTable>[tags >> 8 * (count - 1 - i) & 0xFF];
      Column column = kColumns;
      switch (action) {
        case Action::kNone: continue;
        case Action::kDescription: column = kDescription; break;
        case Action::kPrice1: column = kPrice1; break;
        case Action::kPrice2: column = kPrice2; break;
        case Action::kPrice3: column = kPrice3; break;
        case Action::kBarcode: column = kKey; break;
        case Action::kKey: column = kKey; break;
        case Action::kDepartment: column = kDepartment; break;
        case Action::kSingleItem: column = kSingleItem; break;
        case Action::kVat: column = kVat; break;
        case Action::kGroup: column = kGroup; break;
      }
      // A repeated tag: the later value wins, but the earlier one may be faulty.
      if (layout_.element[column] >= 0) layout_.usable = false;
      layout_.element[column] = static_cast<std::int8_t>(i);
    }
    if (kTable == Table::kArticles && layout_.element[kKey] < 0) layout_.usable = false;
    if (kTable == Table::kDepartments && (layout_.element[kVat] < 0 || layout_.element[kGroup] < 0))
      layout_.usable = false;
  }

  // The elements of a short clean record, in line order.
  struct Elements {
    const char* text;
    // Where the value of each element begins (after its tag), and its size with its ";" taken
    // off. Lines are shorter than 64 bytes: fewer than 21 elements of two bytes or more.
    std::uint8_t begin[24];
    std::uint8_t size[24];

    [[gnu::always_inline]] std::string_view Value(std::int8_t i) const { return std::string_view(text + begin[i], size[i]); }

    // A column taken as it stands, or a constant when the record has no such element (i < 0).
    [[gnu::always_inline]] char* WriteCode(std::int8_t i, const Constant& missing, char* o) const {
      o = CopyInGroups(i >= 0 ? Value(i) : missing.view(), o);
      *o++ = '|';
      return o;
    }

    // A price column, "0" when the record has none; nullptr when the price is refused.
    [[gnu::always_inline]] char* WritePrice(std::int8_t i, char* o) const {
      if (i < 0) {
        *o++ = '0';
      } else {
        const std::string_view cents = Value(i);
        const char* const t = cents.data();
        const std::size_t size = cents.size();
        if (size - 3 <= 12 && t[0] != '0' && DigitBits16(t, size) == (1u << size) - 1) {
          // Three to fifteen digits, no sign, no leading zero (most prices): the units are the
          // digits but the last two, moved in one group of 16.
          std::memcpy(o, t, 16);
          o[size - 2] = ',';
          o[size - 1] = t[size - 2];
          o[size] = t[size - 1];
          o += size + 1;
        } else {
          o = size <= 16 ? WriteSlPrice(cents, DigitBits16(t, size), o) : WriteSlPrice(cents, o);
          if (!o) return o;
        }
      }
      *o++ = '|';
      return o;
    }
  };

  // The most elements a record laid out may have (their tags and count fill 64 bits).
  static constexpr std::size_t kLaidOut = 7;

  struct Layout {
    std::uint64_t tags = 0;  // no record has no elements: nothing matches at first
    bool usable = false;
    std::int8_t element[kColumns + 1];  // of each column, -1 for none; the last one unused
  };

  // Room asked for a short record's load line: its values, prices grown, constants and bars.
  static constexpr std::size_t kShortLineRoom = 256;

  // The end of a record whose elements were applied: the checks of the whole record, then
  // the load line.
  template <Table kTable>
  LineKind Finish(std::string* why) {
    if (kTable == Table::kArticles && col_[kKey].empty()) {
      *why = "barcode missing";
      return LineKind::kDropped;
    }
    if (kTable == Table::kDepartments && why->empty()) {
      if (col_[kVat].empty()) *why = "VAT code missing";
      else if (col_[kGroup].empty()) *why = "group missing";
    }
    if (!why->empty()) return LineKind::kNotWritten;
    WriteLine<kTable>();
    return LineKind::kWritten;
  }

  template <Table kTable>
  void SetDefaults() {
    col_[kKey] = kTable == Table::kArticles ? kEmpty.view() : kOne.view();
    col_[kDescription] = kBlank.view();
    // One store each: a chain of assignments copies a column back out of memory just written.
    col_[kPrice1] = kZero.view();
    col_[kPrice2] = kZero.view();
    col_[kPrice3] = kZero.view();
    if constexpr (kTable == Table::kArticles) {
      col_[kBarcodeType] = kEmpty.view();
      col_[kDepartment] = kOne.view();
      col_[kSingleItem] = kZero.view();
    }
    if constexpr (kTable != Table::kArticles) col_[kVat] = kTable == Table::kInternalPlu ? kZero.view() : kEmpty.view();
    if constexpr (kTable == Table::kDepartments) col_[kGroup] = kEmpty.view();
  }

  // Notes a fault that keeps the record from being written; the first one is reported.
  static void Fault(std::string* why, std::string text) {
    if (why->empty()) *why = std::move(text);
  }

  // Bytes [from, to) of the line, not empty, with every ";" removed: a view of the line, or of
  // a copy in the arena. Most values have no ";" or one at their end; kClean lines have at
  // most that one.
  template <bool kClean>
  std::string_view WithoutSemicolons(std::size_t from, std::size_t to) {
    if constexpr (kClean) return std::string_view(text_ + from, to - from - (text_[to - 1] == ';'));  // the only one
    const std::string_view value(text_ + from, to - from);
    if (value.size() <= Marks::kShort) {
      const std::uint64_t semicolons = marks_.Bits(kSemicolon, from, to);
      if (semicolons == 0) return value;
      if (semicolons == std::uint64_t{1} << (value.size() - 1)) return value.substr(0, value.size() - 1);
    }
    return CopyWithoutSemicolons(value);
  }

  [[gnu::noinline]] std::string_view CopyWithoutSemicolons(std::string_view value) {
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

  // Leading blanks of a value removed; kClean values have none.
  template <bool kClean>
  static std::string_view WithoutLeadingBlanks(std::string_view value) {
    if constexpr (kClean) return value;
    return TrimLeadingBlanks(value);
  }

  // Whether a value holds "|"; kClean lines hold none.
  template <bool kClean>
  bool HasBar(std::string_view value) const {
    if constexpr (kClean) return false;
    return line_has_bar_ && HasBarInLine(value);
  }

  [[gnu::noinline]] bool HasBarInLine(std::string_view value) const {
    if (!marks_.Holds(value)) return Has(value, '|');
    const std::size_t from = marks_.OffsetOf(value);
    return marks_.Any(kBar, from, from + value.size());
  }

  // A code, number or flag: ";" removed, leading blanks removed. A "|" would move every later
  // column of the load line, so such a value keeps the record from being written.
  template <bool kClean>
  [[gnu::always_inline]] void TakeCode(char tag, std::size_t from, std::size_t to, Column column, std::string* why) {
    col_[column] = WithoutLeadingBlanks<kClean>(WithoutSemicolons<kClean>(from, to));
    if (HasBar<kClean>(col_[column])) CodeFault(tag, col_[column], why);
  }

  [[gnu::noinline]] static void CodeFault(char tag, std::string_view code, std::string* why) {
    Fault(why, std::string("\"|\" in field ") + UpperAscii(tag) + ": " + Shown(code));
  }

  // The department or PLU number: a code of plain digits. The upload passes over a load line
  // whose number is not one, so such a record is refused here, where the host is told why.
  template <Table kTable, bool kClean>
  [[gnu::always_inline]] void TakeNumber(char tag, std::size_t from, std::size_t to, std::string* why) {
    TakeCode<kClean>(tag, from, to, kKey, why);
    if (col_[kKey].empty() || !IsDigits(col_[kKey])) NumberFault(kTable, col_[kKey], why);
  }

  [[gnu::noinline]] static void NumberFault(Table table, std::string_view number, std::string* why) {
    Fault(why, std::string(table == Table::kDepartments ? "department" : "PLU") + " number not readable: " + Shown(number));
  }

  template <bool kClean>
  [[gnu::always_inline]] void TakePrice(char tag, std::size_t from, std::size_t to, Column column, std::string* why) {
    std::string_view cents = WithoutLeadingBlanks<kClean>(WithoutSemicolons<kClean>(from, to));
    char* begin = prices_[column - kPrice1];
    char* end = cents.size() <= 16 ? WriteSlPrice(cents, DigitBits16(cents.data(), cents.size()), begin)
                                   : WriteSlPrice(cents, begin);
    if (!end) {
      PriceFault(tag, cents, why);
      return;
    }
    col_[column] = std::string_view(begin, static_cast<std::size_t>(end - begin));
  }

  [[gnu::noinline]] static void PriceFault(char tag, std::string_view cents, std::string* why) {
    Fault(why, std::string("price not readable in field ") + UpperAscii(tag) + ": " + Shown(cents));
  }

  template <Table kTable, bool kClean>
  void TakeDescription(std::size_t from, std::size_t to) {
    std::string_view value;
    if constexpr (kTable == Table::kArticles) {
      value = std::string_view(text_ + from, to - from);
      if (value.back() == ';') value.remove_suffix(1);
    } else {
      value = WithoutSemicolons<kClean>(from, to);
    }
    if (HasBar<kClean>(value)) {
      char* begin = arena_.data() + arena_used_;
      value = Keep(begin, CopyReplacing(value, '|', ' ', begin));
    }
    col_[kDescription] = value;
  }

  // Applies one tagged field, the value [from, to) of the line; false when it drops the whole
  // record (an article barcode of a length the register does not know). tag is the byte as it
  // stands in the line, of either letter case. kClean: the line passed the tests of
  // ConvertShort.
  template <Table kTable, bool kClean>
  bool ApplyField(char tag, std::size_t from, std::size_t to, std::string* why) {
    const Action action = kActionsOf<kTable>[static_cast<unsigned char>(tag)];
    if (action > Action::kGroup) __builtin_unreachable();  // the table holds no other
    switch (action) {
      case Action::kNone: break;
      case Action::kDescription: TakeDescription<kTable, kClean>(from, to); break;
      case Action::kPrice1: TakePrice<kClean>(tag, from, to, kPrice1, why); break;
      case Action::kPrice2: TakePrice<kClean>(tag, from, to, kPrice2, why); break;
      case Action::kPrice3: TakePrice<kClean>(tag, from, to, kPrice3, why); break;
      case Action::kBarcode: return TakeBarcode<kClean>(from, to, why);
      case Action::kKey: TakeNumber<kTable, kClean>(tag, from, to, why); break;
      case Action::kDepartment: TakeCode<kClean>(tag, from, to, kDepartment, why); break;
      case Action::kSingleItem: TakeCode<kClean>(tag, from, to, kSingleItem, why); break;
      case Action::kVat: TakeCode<kClean>(tag, from, to, kVat, why); break;
      case Action::kGroup: TakeCode<kClean>(tag, from, to, kGroup, why); break;
    }
    return true;
  }

  template <bool kClean>
  bool TakeBarcode(std::size_t from, std::size_t to, std::string* why) {
    // Trailing blanks go too: "C12345678 ;" is an 8-digit barcode, not a 9-character one.
    std::string_view code = WithoutSemicolons<kClean>(from, to);
    if constexpr (!kClean) code = TrimBlanks(code);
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
    if (HasBar<kClean>(code)) CodeFault('C', code, why);
    return true;
  }

  // Writes the columns of the record. The moves of 16 bytes may run past the line into
  // BlockOutput::kOverrun.
  template <Table kTable>
  void WriteLine() {
    WriteColumns<kTable>(std::make_index_sequence<kColumnsOf<kTable>.size()>());
  }

  template <Table kTable, std::size_t... kIndex>
  [[gnu::always_inline]] void WriteColumns(std::index_sequence<kIndex...>) {
    constexpr auto kColumns = kColumnsOf<kTable>;
    const std::size_t length = (kColumns.size() - 1) + (col_[kColumns[kIndex]].size() + ...);
    char* o = out_.Room(length);
    ((o = CopyInGroups(col_[kColumns[kIndex]], o), *o++ = '|'), ...);
    write_ok_ = out_.EndLine(o - 1);  // no "|" after the last column
  }

  using Marks = LineMarks<',', ';', '|'>;  // in the order kComma, kSemicolon, kBar

  BlockOutput& out_;
  Marks marks_;
  const char* text_ = nullptr;  // the bytes of the current record: the line, or its marked copy
  // Columns of the current record: views into the line, into the arena, or constants.
  std::string_view col_[kColumns];
  std::string arena_;
  std::size_t arena_used_ = 0;
  char prices_[3][32];
  bool line_has_bar_ = false;  // no value needs looking at for "|" when the line has none
  Layout layout_;  // of the short clean records last written by WriteLaidOut
  bool write_ok_ = true;
};

template <Table kTable>
void ConvertLines(platform::TextReader& in, LoadConverter& converter, BlockOutput& out, Outcome* outcome) {
  bool header_ok = out.WriteLine(HeaderOf(kTable));
  std::string_view line;
  std::string why;
  std::int64_t line_number = 0;
  while (header_ok && converter.write_ok() && in.ReadLineView(&line)) {
    ++line_number;
    LineKind kind = converter.Convert<kTable>(line, &why);
    if (kind == LineKind::kWritten || kind == LineKind::kNotWritten) ++outcome->counted;
    if (kind == LineKind::kWritten) {
      ++outcome->written;
    } else if (kind != LineKind::kOther && outcome->skipped++ == 0) {
      outcome->first_skipped = "line " + std::to_string(line_number) + ": " + why;
    }
  }
}

}  // namespace

Outcome ConvertLoad(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut) {
  Outcome outcome;
  if (!files.FileExists(sInp)) {
    outcome.error = sInp + ": file not found";
    return outcome;
  }
  std::unique_ptr<platform::TextReader> in = platform::ValueOrError(files.OpenReadBounded(sInp, kMaxLoadFileBytes), &outcome.error);
  if (!in) return outcome;
  OutputFile output = OpenOutput(files, sInp, sOut, platform::WriteMode::kTruncate, &outcome.error);
  if (!output.writer) return outcome;

  BlockOutput out(*output.writer);
  LoadConverter converter(out);
  switch (table) {
    case Table::kArticles: ConvertLines<Table::kArticles>(*in, converter, out, &outcome); break;
    case Table::kDepartments: ConvertLines<Table::kDepartments>(*in, converter, out, &outcome); break;
    case Table::kInternalPlu: ConvertLines<Table::kInternalPlu>(*in, converter, out, &outcome); break;
  }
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
  outcome.result = outcome.counted > 0;
  return outcome;
}

}  // namespace zuv::driver::sl
