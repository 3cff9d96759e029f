/*
 * Turns one pipe-separated load-file line into a register write request with a verdict. Each
 * reader splits the line with SplitFields and checks its key column. It then returns one of three
 * results: the default kSkip, a kRefuse built by Refused whose Status carries our code as detail,
 * or a filled request marked kSend. IsNumeric and ToInteger16 both read numbers through
 * regional::Parse, so they agree on what a number is. The department and PLU readers share their
 * key checks in NumberedKey. Only the key is converted; the other columns are copied as text.
 */
#include "driver/tables/load_lines.h"

#include <cmath>
#include <string>

#include "common/regional.h"
#include "driver/tables/tables.h"

namespace zuv::driver::tables {
namespace {

// An optional column present but empty travels as "0".
std::string Optional(std::string_view field) { return field.empty() ? std::string("0") : std::string(field); }

// The message text is chosen from the code: kErrorAboveTableSize gets its own text, and any other
// code gets the 16-bit text.
template <typename Request>
LoadLine<Request> Refused(std::int32_t code, std::string_view field) {
  LoadLine<Request> out;
  out.verdict = LineVerdict::kRefuse;
  const char* why = code == kErrorAboveTableSize ? "the record number exceeds the table size"
                                                 : "a number column does not fit a 16-bit integer";
  out.refusal = zuv::Status(zuv::StatusCode::kInvalidArgument, std::string(why) + ": " + std::string(field), code);
  return out;
}

// The common checks of the numbered tables: the line's fields, or a verdict other than kSend.
template <typename Request>
bool NumberedKey(std::string_view line, int max, std::vector<std::string_view>* f, LoadLine<Request>* out,
                 std::int16_t* number) {
  // An empty line, fewer than four fields or a non-numeric key return false with out untouched, so
  // the caller returns its default kSkip.
  if (line.empty()) return false;
  *f = SplitFields(line);
  if (f->size() < 4) return false;
  std::optional<double> key = regional::Parse((*f)[0]);
  if (!key) return false;
  // The size check uses the unrounded value, before the 16-bit conversion, and has no lower bound.
  // With max 10, "10" passes, while "11" and "10,6" are refused. A key below -32768 passes this
  // check and is refused only by the conversion, with kErrorNotConvertible.
  if (*key > max) {
    *out = Refused<Request>(kErrorAboveTableSize, (*f)[0]);
    return false;
  }
  std::optional<std::int16_t> n = ToInteger16((*f)[0]);
  if (!n) {
    *out = Refused<Request>(kErrorNotConvertible, (*f)[0]);
    return false;
  }
  *number = *n;
  return true;
}

}  // namespace

// Every '|' ends a field, so n bars give n+1 fields. "a||b" gives "a", "", "b", and a trailing bar
// gives a last empty field. The views point into line, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
}

bool IsNumeric(std::string_view text) { return regional::Parse(text).has_value(); }

std::optional<std::int16_t> ToInteger16(std::string_view text) {
  std::optional<double> v = regional::Parse(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  double r = std::nearbyint(*v);  // the default rounding: half to even
  // The range test is on the rounded value, so "32767,4" gives 32767 while "32767,5" rounds to the
  // even 32768 and is refused. NaN and infinities were rejected first, since casting them to an
  // integer is undefined.
  if (r < INT16_MIN || r > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

LoadLine<kit::DepartmentWriteRequest> ReadDepartmentLine(std::string_view line, int max) {
  LoadLine<kit::DepartmentWriteRequest> out;
  std::vector<std::string_view> f;
  std::int16_t number = 0;
  if (!NumberedKey(line, max, &f, &out, &number)) return out;
  kit::DepartmentWriteRequest& q = out.request;
  q.Number = number;
  q.Description = f[1];
  q.Price1 = f[2];
  // Description and Price1 are copied as they stand, even when empty. Only the later columns get
  // "0" for an empty field, and they keep their defaults when the line is too short to hold them.
  q.Price2 = Optional(f[3]);
  if (f.size() > 4) q.Price3 = Optional(f[4]);
  if (f.size() > 5) q.VatCode = Optional(f[5]);
  if (f.size() > 6) q.Group = Optional(f[6]);
  // Fixed and both amounts are the same for every department, whatever the line holds; columns
  // past the seventh are ignored.
  q.Fixed = "29";
  q.Amount1 = "0,00";
  q.Amount2 = "0,00";
  q.FunctionCode = 3220;
  out.verdict = LineVerdict::kSend;
  return out;
}

// Same checks as departments, but without Group or Fixed: columns past the sixth are ignored.
LoadLine<kit::PluWriteRequest> ReadPluLine(std::string_view line, int max) {
  LoadLine<kit::PluWriteRequest> out;
  std::vector<std::string_view> f;
  std::int16_t number = 0;
  if (!NumberedKey(line, max, &f, &out, &number)) return out;
  kit::PluWriteRequest& q = out.request;
  q.Number = number;
  q.Description = f[1];
  q.Price1 = f[2];
  q.Price2 = Optional(f[3]);
  if (f.size() > 4) q.Price3 = Optional(f[4]);
  if (f.size() > 5) q.VatCode = Optional(f[5]);
  q.Amount1 = "0,00";
  q.Amount2 = "0,00";
  q.FunctionCode = 3020;
  out.verdict = LineVerdict::kSend;
  return out;
}

LoadLine<kit::ArticleRequest> ReadArticleLine(std::string_view line) {
  LoadLine<kit::ArticleRequest> out;
  // No table size applies here: the key is any numeric barcode, checked with IsNumeric and kept as
  // text, never converted.
  if (line.empty()) return out;
  std::vector<std::string_view> f = SplitFields(line);
  if (f.size() < 6 || !IsNumeric(f[0])) return out;
  std::string_view barcode = f[0];
  // The type is compared as text before conversion, so only exactly "7" cuts; "07" converts to 7
  // but keeps the whole barcode. For example, "2000012000007" becomes "2000012", and a barcode
  // shorter than 7 characters is kept whole.
  if (f[1] == "7" && barcode.size() >= 7) barcode = barcode.substr(0, 7);
  std::optional<std::int16_t> type = ToInteger16(f[1]);
  // Only the type column is converted. A type that is not a number, or falls outside 16 bits,
  // refuses the line, whereas a non-numeric key skipped it.
  if (!type) return Refused<kit::ArticleRequest>(kErrorNotConvertible, f[1]);
  kit::ArticleRequest& q = out.request;
  q.Key = barcode;
  q.Word = *type;
  q.Description = f[2];
  q.Department = f[3];
  q.Price1 = f[4];
  q.Price2 = Optional(f[5]);
  if (f.size() > 6) q.Price3 = Optional(f[6]);
  if (f.size() > 7) q.SingleItem = Optional(f[7]);
  q.Amount1 = "0,00";
  q.Amount2 = "0,00";
  q.FunctionCode = 3112;
  out.verdict = LineVerdict::kSend;
  return out;
}

}  // namespace zuv::driver::tables
