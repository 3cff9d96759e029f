/*
 * Converts a cash register's state between its JSON text form and a RegisterImage, refusing any
 * file the register could not hold. Parsing runs in two passes: KeyCheck rides the JSON parser's
 * callback to refuse repeated keys, then Read walks the field tables. In those tables each row
 * pairs a key with a codec that validates the value and converts it to the register's fixed-point
 * or CP1252 form, and the same codec writes it back. Any failure, at any depth, throws an
 * ImageError carrying a dotted path, which ParseImage turns into one "name: path: message" string.
 * Rows are read in table order, and the range checks of later rows consult tables already read
 * into the same image, so the order of rows is part of the contract. LoadImage and SaveImage wrap
 * the text conversion with bounded file reading and a save that writes a temporary file and
 * renames it.
 */
#include "emulator/register_image.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/cp1252.h"
#include "emulator/register_text.h"

namespace zuv::emulator {
namespace {

using nlohmann::json;

// The exception every validation failure throws: path is the location built by Join and Index,
// what is the message. ParseImage catches it and formats both.
struct ImageError {
  std::string path;
  std::string what;
};

// Being noreturn lets callers such as EnumCodec::Read end after calling it without a return
// statement.
[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw ImageError{path, what}; }

// Builds the dotted location of a key. At the top level (empty path) the key stands alone, so
// "counters" and then "counters.closures".
std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
// Appends a bracketed array index, e.g. "journal" and 2 give "journal[2]".
std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Follows the parser through the document and refuses a key that appears twice in one object
// (the JSON reader would keep the last and silently drop the first). Knows where it is, so the
// message names the key by its path.
class KeyCheck {
 public:
  // Called for every parse event in document order. Opening a container first counts it as the
  // next element of an enclosing array, then pushes its own level. A key is checked against the
  // keys already seen in the innermost object. A scalar value only advances the enclosing array's
  // index.
  void See(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        NextElement();
        // The index starts at -1 so that the first element's NextElement makes it 0.
        open_.push_back({event == json::parse_event_t::array_start, -1, {}, {}});
        break;
      case json::parse_event_t::key: {
        Level& level = open_.back();
        level.key = parsed.get<std::string>();
        // The key is stored before the check so that Path() ends at the repeated key, e.g.
        // {"a":[{"x":1,"x":2}]} reports "a[0].x".
        if (!level.keys.insert(level.key).second) Fail(Path(), "appears twice");
        break;
      }
      case json::parse_event_t::value: NextElement(); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: open_.pop_back(); break;
    }
  }

 private:
  // The state of one open container; only the members for its kind are meaningful.
  struct Level {
    bool array = false;
    long index = -1;             // arrays: the element being read
    std::string key;             // objects: the key being read
    std::set<std::string> keys;  // objects: the keys read so far
  };

  // Objects do not count elements; only an array's index advances, once per value or nested
  // container.
  void NextElement() {
    if (!open_.empty() && open_.back().array) ++open_.back().index;
  }
  // Rebuilds the location from the outermost level inward; it is called only when failing.
  std::string Path() const {
    std::string path;
    for (const Level& level : open_)
      path = level.array ? Index(path, static_cast<std::size_t>(level.index)) : Join(path, level.key);
    return path;
  }

  // The containers currently open, outermost first.
  std::vector<Level> open_;
};

// An object whose keys are checked: every key read is noted, and Done() refuses the others, so
// that a misspelt field is reported instead of silently taking its default.
class Obj {
 public:
  // Keeps a reference to j, so the JSON value must outlive the Obj. The empty top-level path is
  // shown as "(top level)" only here, where there is no key to name.
  Obj(const json& j, std::string path) : j_(j), path_(std::move(path)) {
    if (!j_.is_object()) Fail(path_.empty() ? "(top level)" : path_, "expected an object");
  }

  // Marks the key as seen even when it is absent, so Done() never complains about it; a missing
  // key gives null rather than a failure.
  const json* Find(const std::string& key) {
    seen_.insert(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // For required keys: fails with the key's full path and "missing".
  const json& Need(const std::string& key) {
    const json* v = Find(key);
    if (!v) Fail(Join(path_, key), "missing");
    return *v;
  }
  std::string PathOf(const std::string& key) const { return Join(path_, key); }
  // Must run after every Find and Need for the object. The first key, in the object's iteration
  // order, that was never asked for is reported.
  void Done() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!seen_.count(it.key())) Fail(Join(path_, it.key()), "unknown field");
  }

 private:
  const json& j_;
  std::string path_;
  std::set<std::string> seen_;
};

// Converts the UTF-8 JSON string to the register's CP1252 bytes, so any length measured later
// counts code-page characters.
std::string Str(const json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a string");
  return cp1252::FromUtf8(v.get<std::string>());
}

// Accepts signed and unsigned JSON integers alike. An unsigned value above INT64_MAX is refused
// first because get<int64_t> would wrap it. A floating number such as 3.0 is refused as not an
// integer.
std::int64_t Integer(const json& v, const std::string& path, std::int64_t lo, std::int64_t hi) {
  if (!v.is_number_integer()) Fail(path, "expected an integer");
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    Fail(path, "out of range");
  std::int64_t n = v.get<std::int64_t>();
  if (n < lo || n > hi) Fail(path, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return n;
}

// A decimal number held exactly as an integer of its smallest unit: euros as cents (2
// decimals), units as thousandths (3), percent as hundredths (2). A value with more decimals than
// the register keeps is refused rather than rounded; so is a negative one unless `signed_value`.
std::int64_t Decimal(const json& v, const std::string& path, int decimals, const char* what, bool signed_value) {
  // Integers are scaled directly. Floating numbers go through their shortest decimal text, so
  // binary rounding can neither add nor lose a unit.
  if (!v.is_number()) Fail(path, std::string("expected ") + what);
  // scale is 10 to the power of decimals: 100 for cents, 1000 for thousandths.
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  auto too_many_decimals = [&] {
    Fail(path, std::string("expected ") + what + " with at most " + std::to_string(decimals) + " decimals");
  };
  // With at most 3 decimals, a scaled value stays below 10^15, well inside int64.
  constexpr std::int64_t kLimit = 1000000000000;  // whole units
  std::int64_t value = 0;
  if (v.is_number_unsigned()) {
    // Checked as unsigned before the signed read, so a huge unsigned value cannot wrap to a
    // negative one.
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(kLimit)) Fail(path, "out of range");
    value = v.get<std::int64_t>() * scale;
  } else if (v.is_number_integer()) {
    if (v.get<std::int64_t>() > kLimit || v.get<std::int64_t>() < -kLimit) Fail(path, "out of range");
    value = v.get<std::int64_t>() * scale;
  } else {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e12) Fail(path, "out of range");
    // The shortest text that reads back as the same double: the number as the file wrote it.
    char buf[64];
    // Example: 12.5 with 2 decimals prints "12.5". The whole part "12" gives 12, the fraction
    // digit gives 125, and the padding digit gives 1250 cents.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    // Only a long run of decimals overflows the buffer (the whole part has at most 13 digits).
    if (res.ec != std::errc()) too_many_decimals();
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Exceeding the register's decimals is a refusal, e.g. 1.005 as euros fails here.
    if (fraction.size() > static_cast<std::size_t>(decimals)) too_many_decimals();
    for (char c : whole) value = value * 10 + (c - '0');
    for (int i = 0; i < decimals; ++i)
      value = value * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] - '0' : 0);
    // A negative zero prints "-0" and gives 0, which passes the sign check below.
    if (negative) value = -value;
  }
  // Applies to both the integer and the floating paths.
  if (value < 0 && !signed_value) Fail(path, "must not be negative");
  return value;
}

// Money in euros: prices, counters and payment totals never go below zero; the sales totals of
// items and VAT rates do when returns exceed sales (see docs/register-image.md).
std::int64_t AmountField(const json& v, const std::string& path) { return Decimal(v, path, 2, "an amount in euros", false); }
// Signed amounts are used for the sales totals of items and VAT rates.
std::int64_t SignedAmountField(const json& v, const std::string& path) { return Decimal(v, path, 2, "an amount in euros", true); }
// Quantities may always be negative and are kept in thousandths, so 1.25 becomes 1250.
std::int64_t QuantityField(const json& v, const std::string& path) { return Decimal(v, path, 3, "a quantity", true); }

// A text the register keeps in a field of `width` characters (counted in its code page).
std::string TextField(const json& v, const std::string& path, std::size_t width) {
  // Width is compared with the CP1252 byte count, which is one byte per character.
  std::string s = Str(v, path);
  if (s.size() > width) Fail(path, "longer than " + std::to_string(width) + " characters");
  return s;
}

bool Bool(const json& v, const std::string& path) {
  if (!v.is_boolean()) Fail(path, "expected true or false");
  return v.get<bool>();
}

// Returns the date packed as a decimal integer: year*10000 + month*100 + day.
int Date(const json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a date \"YYYY-MM-DD\"");
  std::string s = v.get<std::string>();
  int y, m, d;
  char tail;
  // sscanf must fill exactly three numbers; the trailing %c makes any extra character a fourth
  // conversion. The fixed length and dash positions pin down the layout, and ValidDate then checks
  // the calendar.
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || s[4] != '-' ||
      s[7] != '-' || !ValidDate(y, m, d))
    Fail(path, "expected a date \"YYYY-MM-DD\", got \"" + s + "\"");
  return y * 10000 + m * 100 + d;
}

std::string DateText(int yyyymmdd) {
  char buf[16];
  // The inverse of Date: division and remainder split out year, month and day, which are then
  // zero-padded.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return buf;
}

// Whole euros are written as JSON integers and others as doubles, e.g. 1200 gives 12 and 1250
// gives 12.5. Decimal reads either form back to the same cents. Also used for VAT rates in
// hundredths.
json Money(std::int64_t cents) {
  if (cents % 100 == 0) return cents / 100;
  return static_cast<double>(cents) / 100.0;
}
// The same for thousandths: 2000 gives 2 and 1250 gives 1.25.
json Quantity(std::int64_t milli) {
  if (milli % 1000 == 0) return milli / 1000;
  return static_cast<double>(milli) / 1000.0;
}
// Turns CP1252 bytes back into UTF-8 for the JSON output.
json Text(const std::string& s) { return cp1252::ToUtf8(s); }

// What a field's reading may depend on besides its own value: the image read so far (codes that
// name a record of a table read before) and the request ids a link client has used.
struct ReadContext {
  // The image that Read is filling. Bound callbacks look at the tables earlier rows have already
  // stored in it.
  const RegisterImage* image = nullptr;
  // The highest request id of the link client being read; it is set only while that client's
  // requests are read.
  std::int64_t highest = 0;
};

// Codecs: how one kind of value is read from JSON (refusing what the register cannot hold, with
// the field's path in the message) and written back. Read(Write(x)) == x for every x a Read gives.

struct TextCodec {
  std::size_t width = 0;  // the longest text the register keeps; 0: no limit
  // An optional extra check on the converted text, e.g. IsBarcode; null accepts any text.
  bool (*valid)(const std::string&) = nullptr;
  const char* invalid = nullptr;  // the message when !valid(text)

  // A width of 0 skips the length check; the validity check runs after the conversion.
  std::string Read(const json& v, const std::string& path, const ReadContext&) const {
    std::string s = width ? TextField(v, path, width) : Str(v, path);
    if (valid && !valid(s)) Fail(path, invalid);
    return s;
  }
  json Write(const std::string& s) const { return Text(s); }
};
constexpr TextCodec kText{};
// Descriptions are limited to kDescriptionWidth; kText has no width and no check.
constexpr TextCodec kDescription{kDescriptionWidth};

struct AmountCodec {
  bool signed_value = false;
  // signed_value decides whether negative cents are refused.
  std::int64_t Read(const json& v, const std::string& path, const ReadContext&) const {
    return signed_value ? SignedAmountField(v, path) : AmountField(v, path);
  }
  json Write(std::int64_t cents) const { return Money(cents); }
};
constexpr AmountCodec kAmount{false};
constexpr AmountCodec kSignedAmount{true};

struct QuantityCodec {
  std::int64_t Read(const json& v, const std::string& path, const ReadContext&) const { return QuantityField(v, path); }
  json Write(std::int64_t milli) const { return Quantity(milli); }
};

// A VAT rate in percent, kept in hundredths.
struct RateCodec {
  // Read with the sign allowed, so a negative rate gets the 0-to-100 message rather than "must not
  // be negative". 22 becomes 2200, and 100 percent, the top, is 10000.
  std::int64_t Read(const json& v, const std::string& path, const ReadContext&) const {
    const std::int64_t rate = Decimal(v, path, 2, "a rate in percent", true);
    if (rate < 0 || rate > 10000) Fail(path, "must be from 0 to 100");
    return rate;
  }
  // Written through Money, since hundredths behave like cents: 2200 gives 22.
  json Write(std::int64_t rate) const { return Money(rate); }
};

// An integer from lo to hi, or to what `upper` reads in the context (a table's size).
template <class T>
struct IntCodec {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  // When set, this replaces hi with a bound taken from the image read so far; lo still applies.
  std::int64_t (*upper)(const ReadContext&) = nullptr;

  T Read(const json& v, const std::string& path, const ReadContext& cx) const {
    // Integer checks the range before the cast to T.
    return static_cast<T>(Integer(v, path, lo, upper ? upper(cx) : hi));
  }
  json Write(T n) const { return n; }
};
// Bounds for codes that name a record: a vat_code or department may be 0 up to the table's size.
// That size is known only because vat_rates and departments come before their users in
// kImageFields.
std::int64_t VatSize(const ReadContext& cx) { return cx.image->vat_rates.size; }
std::int64_t DepartmentSize(const ReadContext& cx) { return cx.image->departments.size; }
// Request ids of one client range up to that client's highest, which the requests row puts into
// the context.
std::int64_t HighestId(const ReadContext& cx) { return cx.highest; }
// Used for counters and for payment sub-entry counts: 0 to 999999999.
constexpr IntCodec<std::int64_t> kCount{0, 999999999};

struct BoolCodec {
  bool Read(const json& v, const std::string& path, const ReadContext&) const { return Bool(v, path); }
  json Write(bool b) const { return b; }
};

struct DateCodec {
  int Read(const json& v, const std::string& path, const ReadContext&) const { return Date(v, path); }
  json Write(int yyyymmdd) const { return DateText(yyyymmdd); }
};

struct PricesCodec {
  // Exactly three elements, each a non-negative amount; the paths name each one, e.g. "prices[1]".
  std::array<std::int64_t, 3> Read(const json& v, const std::string& path, const ReadContext&) const {
    if (!v.is_array() || v.size() != 3) Fail(path, "expected three prices [level 1, level 2, level 3]");
    std::array<std::int64_t, 3> p{};
    for (std::size_t i = 0; i < 3; ++i) p[i] = AmountField(v[i], Index(path, i));
    return p;
  }
  // Always writes all three levels, in the order Read expects.
  json Write(const std::array<std::int64_t, 3>& p) const { return json::array({Money(p[0]), Money(p[1]), Money(p[2])}); }
};

// One of a few names.
template <class E, std::size_t N>
struct EnumCodec {
  std::array<E, N> values;
  const char* (*name)(E);
  const char* expected;  // the message for any other value

  // A non-string value is compared as an empty string, which matches none of the names used here,
  // so it gets the same message as an unknown name.
  E Read(const json& v, const std::string& path, const ReadContext&) const {
    const std::string s = v.is_string() ? v.get<std::string>() : std::string();
    for (E e : values)
      if (s == name(e)) return e;
    Fail(path, expected);
  }
  // Read and Write share the name function, so a value round-trips when its name appears in
  // values.
  json Write(E e) const { return name(e); }
};

// The final return is reached only for a value outside the enumerators, and falls back to the
// first name.
const char* PaymentKindName(PaymentKind k) {
  switch (k) {
    case PaymentKind::kCollected: return "collected";
    case PaymentKind::kNotCollected: return "not_collected";
    case PaymentKind::kBankTransfer: return "bank_transfer";
  }
  return "collected";
}

// A 64-bit number written as 16 hexadecimal digits.
struct HexNumberCodec {
  // Reads through kText, so non-strings are refused with the usual message. Exactly 16 upper-case
  // hex digits always fit in 64 bits, so stoull cannot overflow.
  std::uint64_t Read(const json& v, const std::string& path, const ReadContext& cx) const {
    const std::string s = kText.Read(v, path, cx);
    if (s.size() != 16 || s.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      Fail(path, "expected 16 hexadecimal digits (upper case)");
    return std::stoull(s, nullptr, 16);
  }
  json Write(std::uint64_t n) const {
    char text[17];
    // Zero-padded to 16 upper-case digits, the only form Read accepts.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(n));
    return text;
  }
};

// Bytes written as pairs of hexadecimal digits.
struct HexBytesCodec {
  std::string Read(const json& v, const std::string& path, const ReadContext& cx) const {
    const std::string s = kText.Read(v, path, cx);
    // Lower-case digits are refused; Write always produces upper case. An empty string gives no
    // bytes.
    if (s.size() % 2 || s.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      Fail(path, "expected pairs of hexadecimal digits (upper case)");
    std::string out;
    // Each pair becomes one byte: "0A" gives 10.
    for (std::size_t i = 0; i < s.size(); i += 2) out.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
  }
  json Write(const std::string& bytes) const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
      // High nibble first, then low, so byte 10 is written as "0A".
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
    return out;
  }
};

// {"<id>": "<value>", ...}
struct PresetCodec {
  std::size_t width = 0;  // the longest value the register keeps; 0: no limit

  // Each key must be 1 to 9 decimal digits, so stoi cannot overflow an int (the largest key is
  // 999999999). Leading zeros are accepted, so "007" names id 7.
  std::map<int, std::string> Read(const json& v, const std::string& path, const ReadContext&) const {
    if (!v.is_object()) Fail(path, "expected an object of id: value");
    std::map<int, std::string> m;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      std::string p = Join(path, key);
      if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos)
        Fail(p, "the id must be a number");
      m[std::stoi(key)] = width ? TextField(it.value(), p, width) : Str(it.value(), p);
    }
    return m;
  }
  json Write(const std::map<int, std::string>& m) const {
    json o = json::object();
    // Ids are written as decimal text without leading zeros, in the map's iteration order.
    for (const auto& [id, v] : m) o[std::to_string(id)] = Text(v);
    return o;
  }
};

// An array of up to N texts (the rest stay empty), or of exactly N when `exact`.
template <std::size_t N>
struct TextsCodec {
  // The codec for each element, carrying its width and check.
  TextCodec text;
  bool exact = false;
  const char* expected;  // the message for an array of the wrong length

  std::array<std::string, N> Read(const json& v, const std::string& path, const ReadContext& cx) const {
    // An exact codec demands exactly N elements; otherwise any count up to N passes.
    if (!v.is_array() || (exact ? v.size() != N : v.size() > N)) Fail(path, expected);
    std::array<std::string, N> out;
    // Slots beyond the array's length stay empty strings.
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = text.Read(v[i], Index(path, i), cx);
    return out;
  }
  json Write(const std::array<std::string, N>& texts) const {
    json a = json::array();
    // Writes all N slots, so a short array that was read comes back padded with empty strings.
    for (const auto& t : texts) a.push_back(text.Write(t));
    return a;
  }
};

struct LinesCodec {
  // Any number of lines, each converted to CP1252 with no width limit.
  std::vector<std::string> Read(const json& v, const std::string& path, const ReadContext& cx) const {
    if (!v.is_array()) Fail(path, "expected an array of strings");
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < v.size(); ++k) lines.push_back(kText.Read(v[k], Index(path, k), cx));
    return lines;
  }
  json Write(const std::vector<std::string>& lines) const {
    json a = json::array();
    for (const auto& l : lines) a.push_back(Text(l));
    return a;
  }
};

// The field table: one row per key of a JSON object, naming the key, whether a file must have
// it, and how it is read into the record and written from it. Reading and writing go through the
// same rows; rows are read in their order, so the first fault of a file is the one reported.
enum class Presence { kRequired, kOptional };

template <class Record>
struct Field {
  const char* key;
  Presence presence;
  // Converts the JSON value and stores it in the record; it is called only when the key is
  // present.
  std::function<void(const json&, const std::string& path, const ReadContext&, Record&)> read;
  // Adds the key to the object, or leaves it out, as the row decides.
  std::function<void(const Record&, json& object)> write;
};
template <class Record>
using Fields = std::vector<Field<Record>>;

// A row for the member that `at` reaches ([](auto& r) -> auto& { return r.member; }), in the
// codec's form. `written` says whether the field is written for this record (default: always).
template <class Record, class At, class Codec>
Field<Record> Row(const char* key, Presence presence, At at, Codec codec, bool (*written)(const Record&) = nullptr) {
  // Both lambdas capture at and codec by value, so the row outlives the Row call's arguments. A
  // null written predicate means the field is always written.
  return {key, presence,
          [at, codec](const json& v, const std::string& path, const ReadContext& cx, Record& r) {
            at(r) = codec.Read(v, path, cx);
          },
          [key, at, codec, written](const Record& r, json& object) {
            // On write, at receives a const record, so the generic lambda yields a const
            // reference.
            if (!written || written(r)) object[key] = codec.Write(at(r));
          }};
}
// A generic lambda returning a reference to the member. It works on both mutable and const records
// and reaches nested members such as totals.quantity or pages[0].
#define ZUV_AT(member) [](auto& r) -> auto& { return r.member; }

template <class Record>
void ReadField(Obj& o, const Field<Record>& f, const ReadContext& cx, Record& r) {
  // A missing optional key leaves the member at the record's default value.
  const json* v = f.presence == Presence::kRequired ? &o.Need(f.key) : o.Find(f.key);
  if (v) f.read(*v, o.PathOf(f.key), cx, r);
}
template <class Record>
void ReadFields(Obj& o, const Fields<Record>& fields, const ReadContext& cx, Record& r) {
  // Rows are read in vector order; the first failing row ends the whole read.
  for (const Field<Record>& f : fields) ReadField(o, f, cx, r);
}
template <class Record>
void WriteFields(const Fields<Record>& fields, const Record& r, json& object) {
  // Each row's write function decides whether its key appears.
  for (const Field<Record>& f : fields) f.write(r, object);
}

// An object read through its field table; keys the table does not name are refused.
template <class Record>
struct ObjectCodec {
  // Points to a field table of static storage duration; the codec holds only the pointer.
  const Fields<Record>* fields;

  Record Read(const json& v, const std::string& path, const ReadContext& cx) const {
    Obj o(v, path);
    // Default-constructed, so optional fields that are absent keep their defaults.
    Record r;
    ReadFields(o, *fields, cx, r);
    // Done runs after all rows, so an unknown key is reported only once every known field has
    // passed.
    o.Done();
    return r;
  }
  json Write(const Record& r) const {
    json object = json::object();
    WriteFields(*fields, r, object);
    return object;
  }
};

// An array of objects, at most `max` of them (0: any number).
template <class Record, class Container = std::vector<Record>>
struct ArrayCodec {
  const Fields<Record>* fields;
  std::size_t max = 0;
  const char* expected = "expected an array";

  Container Read(const json& v, const std::string& path, const ReadContext& cx) const {
    // A max of 0 disables the length limit.
    if (!v.is_array() || (max && v.size() > max)) Fail(path, expected);
    Container records;
    // Container must provide push_back; elements are appended in file order.
    for (std::size_t i = 0; i < v.size(); ++i) records.push_back(ObjectCodec<Record>{fields}.Read(v[i], Index(path, i), cx));
    return records;
  }
  json Write(const Container& records) const {
    json a = json::array();
    for (const Record& r : records) a.push_back(ObjectCodec<Record>{fields}.Write(r));
    return a;
  }
};

// {"size": N, "records": [ {"number": n, ...} ]} with every number in 1..N and unique.
template <class Record>
struct NumberedCodec {
  const Fields<Record>* fields;
  // The largest size a file may declare for this table.
  int max_size;

  NumberedTable<Record> Read(const json& v, const std::string& path, const ReadContext& cx) const {
    Obj o(v, path);
    NumberedTable<Record> t;
    // size is read before records so that each number can be checked against it. With size 0 every
    // record is refused, since no number fits 1..0.
    t.size = static_cast<int>(Integer(o.Need("size"), o.PathOf("size"), 0, max_size));
    const json& recs = o.Need("records");
    if (!recs.is_array()) Fail(o.PathOf("records"), "expected an array");
    for (std::size_t i = 0; i < recs.size(); ++i) {
      Obj r(recs[i], Index(o.PathOf("records"), i));
      // Need marks "number" as seen, so Done accepts it although it is not in the field table.
      int n = static_cast<int>(Integer(r.Need("number"), r.PathOf("number"), 1, t.size));
      if (t.records.count(n)) Fail(r.PathOf("number"), "number " + std::to_string(n) + " appears twice");
      // The entry is created only after the duplicate check, and filled in place.
      ReadFields(r, *fields, cx, t.records[n]);
      r.Done();
    }
    o.Done();
    return t;
  }
  json Write(const NumberedTable<Record>& t) const {
    json records = json::array();
    for (const auto& [n, record] : t.records) {
      // The number is put back as a key of the record's own object, beside the table's fields.
      json object = {{"number", n}};
      WriteFields(*fields, record, object);
      records.push_back(std::move(object));
    }
    // size is written as stored, even when fewer records exist.
    return {{"size", t.size}, {"records", std::move(records)}};
  }
};

// {"size": N, "records": [...]}: at most N articles, in the register's order, each barcode once.
struct ArticlesCodec {
  const Fields<Article>* fields;

  ArticleTable Read(const json& v, const std::string& path, const ReadContext& cx) const {
    Obj o(v, path);
    ArticleTable t;
    t.size = static_cast<int>(Integer(o.Need("size"), o.PathOf("size"), 0, 999999));
    const json& recs = o.Need("records");
    if (!recs.is_array()) Fail(o.PathOf("records"), "expected an array");
    // The count is checked before any record is read.
    if (static_cast<int>(recs.size()) > t.size) Fail(o.PathOf("records"), "more records than the size of the table");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      Obj r(recs[i], Index(o.PathOf("records"), i));
      Article a;
      for (const Field<Article>& f : *fields) {
        ReadField(r, f, cx, a);
        // Checked right after the barcode row and before that record's later rows, so a duplicate
        // is reported before any fault in its later fields. f.key is compared as text, not as a
        // pointer.
        if (f.key == std::string_view("barcode") && !seen.insert(a.barcode).second)
          Fail(r.PathOf("barcode"), "barcode " + a.barcode + " appears twice");
      }
      r.Done();
      // The vector keeps the file's order of articles.
      t.records.push_back(std::move(a));
    }
    o.Done();
    return t;
  }
  json Write(const ArticleTable& t) const {
    json records = json::array();
    for (const Article& a : t.records) records.push_back(ObjectCodec<Article>{fields}.Write(a));
    return {{"size", t.size}, {"records", std::move(records)}};
  }
};

// 1 to 16 bytes, counted after conversion to CP1252.
bool IsSerialNumber(const std::string& s) { return !s.empty() && s.size() <= 16; }
// An exact, case-sensitive match.
bool IsKeyPosition(const std::string& s) { return s == "OFF" || s == "REG" || s == "X" || s == "Z" || s == "PRG"; }
bool IsBarcode(const std::string& s) {
  return !s.empty() && s.size() <= 13 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Written into every saved image; a "format" key that is read must match this exactly.
constexpr const char* kFormat = "zuvnolva-register-image/1";

// The rows of every object of the image (docs/register-image.md).

const Fields<Status> kStatusFields = {
    Row<Status>("closure_required", Presence::kOptional, ZUV_AT(closure_required), BoolCodec{}),
    Row<Status>("fiscal_memory_near_full", Presence::kOptional, ZUV_AT(fiscal_memory_near_full), BoolCodec{}),
    Row<Status>("paper_near_end", Presence::kOptional, ZUV_AT(paper_near_end), BoolCodec{}),
    Row<Status>("paper_out", Presence::kOptional, ZUV_AT(paper_out), BoolCodec{}),
    Row<Status>("journal_near_full", Presence::kOptional, ZUV_AT(journal_near_full), BoolCodec{}),
};

// Every counter is required: amounts may not be negative, and counts range from 0 to 999999999.
const Fields<Counters> kCounterFields = {
    Row<Counters>("daily_collected", Presence::kRequired, ZUV_AT(daily_collected), kAmount),
    Row<Counters>("daily_not_collected", Presence::kRequired, ZUV_AT(daily_not_collected), kAmount),
    Row<Counters>("daily_bank_transfer", Presence::kRequired, ZUV_AT(daily_bank_transfer), kAmount),
    Row<Counters>("daily_voids", Presence::kRequired, ZUV_AT(daily_voids), kAmount),
    Row<Counters>("daily_returns", Presence::kRequired, ZUV_AT(daily_returns), kAmount),
    Row<Counters>("daily_discounts", Presence::kRequired, ZUV_AT(daily_discounts), kAmount),
    Row<Counters>("daily_surcharges", Presence::kRequired, ZUV_AT(daily_surcharges), kAmount),
    Row<Counters>("fiscal_receipts", Presence::kRequired, ZUV_AT(fiscal_receipts), kCount),
    Row<Counters>("non_fiscal_receipts", Presence::kRequired, ZUV_AT(non_fiscal_receipts), kCount),
    Row<Counters>("fiscal_memory_reports", Presence::kRequired, ZUV_AT(fiscal_memory_reports), kCount),
    Row<Counters>("closures", Presence::kRequired, ZUV_AT(closures), kCount),
    Row<Counters>("grand_total", Presence::kRequired, ZUV_AT(grand_total), kAmount),
    Row<Counters>("invoices_and_receipts", Presence::kRequired, ZUV_AT(invoices_and_receipts), kCount),
    Row<Counters>("invoices_and_receipts_total", Presence::kRequired, ZUV_AT(invoices_and_receipts_total), kAmount),
    Row<Counters>("resets", Presence::kRequired, ZUV_AT(resets), kCount),
};

// The sales totals of an item, beside its other fields.
template <class Record>
void AddTotals(Fields<Record>& fields) {
  // Appended after the type's own rows, so totals are read last, and both are optional.
  fields.push_back(Row<Record>("quantity", Presence::kOptional, ZUV_AT(totals.quantity), QuantityCodec{}));
  fields.push_back(Row<Record>("amount", Presence::kOptional, ZUV_AT(totals.amount), kSignedAmount));
}
template <class Record>
Fields<Record> WithTotals(Fields<Record> fields) {
  AddTotals(fields);
  return fields;
}

const Fields<VatRate> kVatFields = {
    Row<VatRate>("description", Presence::kRequired, ZUV_AT(description), kDescription),
    Row<VatRate>("rate", Presence::kRequired, ZUV_AT(rate), RateCodec{}),
    Row<VatRate>("total", Presence::kOptional, ZUV_AT(total), kSignedAmount),
};

const Fields<Department> kDepartmentFields = WithTotals<Department>({
    Row<Department>("description", Presence::kRequired, ZUV_AT(description), kDescription),
    Row<Department>("prices", Presence::kRequired, ZUV_AT(prices), PricesCodec{}),
    Row<Department>("vat_code", Presence::kRequired, ZUV_AT(vat_code), IntCodec<int>{0, 0, &VatSize}),
    Row<Department>("group", Presence::kRequired, ZUV_AT(group), IntCodec<int>{0, 99}),
});

const Fields<Plu> kPluFields = WithTotals<Plu>({
    Row<Plu>("description", Presence::kRequired, ZUV_AT(description), kDescription),
    Row<Plu>("prices", Presence::kRequired, ZUV_AT(prices), PricesCodec{}),
    Row<Plu>("vat_code", Presence::kRequired, ZUV_AT(vat_code), IntCodec<int>{0, 0, &VatSize}),
    Row<Plu>("department", Presence::kRequired, ZUV_AT(department), IntCodec<int>{0, 0, &DepartmentSize}),
});

// The description is left out of the output when empty; count and amount are always written.
const Fields<PaymentEntry> kPaymentEntryFields = {
    Row<PaymentEntry>("description", Presence::kOptional, ZUV_AT(description), kDescription,
                      [](const PaymentEntry& e) { return !e.description.empty(); }),
    Row<PaymentEntry>("count", Presence::kOptional, ZUV_AT(count), kCount),
    Row<PaymentEntry>("amount", Presence::kOptional, ZUV_AT(amount), kAmount),
};

// A payment's eight sub-entries; a file may give fewer, the rest stay empty.
struct PaymentEntriesCodec {
  std::array<PaymentEntry, 8> Read(const json& v, const std::string& path, const ReadContext& cx) const {
    if (!v.is_array() || v.size() > 8) Fail(path, "expected an array of at most 8 sub-entries");
    // Value-initialized, so positions beyond the array stay empty.
    std::array<PaymentEntry, 8> entries{};
    for (std::size_t i = 0; i < v.size(); ++i) entries[i] = ObjectCodec<PaymentEntry>{&kPaymentEntryFields}.Read(v[i], Index(path, i), cx);
    return entries;
  }
  json Write(const std::array<PaymentEntry, 8>& entries) const {
    json a = json::array();
    // Writes all eight, so empty sub-entries appear as objects with zero count and amount.
    for (const PaymentEntry& e : entries) a.push_back(ObjectCodec<PaymentEntry>{&kPaymentEntryFields}.Write(e));
    return a;
  }
};

const Fields<Payment> kPaymentFields = {
    Row<Payment>("description", Presence::kRequired, ZUV_AT(description), kDescription),
    Row<Payment>("kind", Presence::kRequired, ZUV_AT(kind),
                 EnumCodec<PaymentKind, 3>{{PaymentKind::kCollected, PaymentKind::kNotCollected, PaymentKind::kBankTransfer},
                                           &PaymentKindName,
                                           "expected \"collected\", \"not_collected\" or \"bank_transfer\""}),
    Row<Payment>("entries", Presence::kOptional, ZUV_AT(entries), PaymentEntriesCodec{}),
};

const Fields<Article> kArticleFields = WithTotals<Article>({
    Row<Article>("barcode", Presence::kRequired, ZUV_AT(barcode), TextCodec{0, &IsBarcode, "expected 1 to 13 digits"}),
    Row<Article>("barcode_type", Presence::kRequired, ZUV_AT(barcode_type), IntCodec<int>{0, 99}),
    Row<Article>("description", Presence::kRequired, ZUV_AT(description), kDescription),
    Row<Article>("department", Presence::kRequired, ZUV_AT(department), IntCodec<int>{0, 0, &DepartmentSize}),
    Row<Article>("prices", Presence::kRequired, ZUV_AT(prices), PricesCodec{}),
    Row<Article>("single_item", Presence::kRequired, ZUV_AT(single_item), IntCodec<int>{0, 1}),
});

const Fields<JournalDoc> kJournalFields = {
    Row<JournalDoc>("date", Presence::kRequired, ZUV_AT(date), DateCodec{}),
    Row<JournalDoc>("closure", Presence::kRequired, ZUV_AT(closure), IntCodec<int>{0, 99999}),
    Row<JournalDoc>("number", Presence::kRequired, ZUV_AT(number), IntCodec<int>{0, 9999}),
    Row<JournalDoc>("kind", Presence::kRequired, ZUV_AT(kind),
                    EnumCodec<DocKind, 5>{{DocKind::kFiscal, DocKind::kInvoice, DocKind::kNonFiscal, DocKind::kXReport,
                                           DocKind::kZReport},
                                          &DocKindName,
                                          "expected \"fiscal\", \"invoice\", \"non_fiscal\", \"x_report\" or \"z_report\""}),
    Row<JournalDoc>("lines", Presence::kRequired, ZUV_AT(lines), LinesCodec{}),
};

const Fields<Presets> kPresetFields = {
    Row<Presets>("flags", Presence::kOptional, ZUV_AT(flags), PresetCodec{}),
    Row<Presets>("numeric", Presence::kOptional, ZUV_AT(numeric), PresetCodec{}),
    Row<Presets>("totalizers", Presence::kOptional, ZUV_AT(totalizers), PresetCodec{}),
    Row<Presets>("descriptors", Presence::kOptional, ZUV_AT(descriptors), PresetCodec{kDescriptionWidth}),
    Row<Presets>("dates", Presence::kOptional, ZUV_AT(dates), PresetCodec{}),
};

const TextsCodec<kKeysPerPage> kKeyPage{kText, false, "expected an array of at most 48 key codes"};
const Fields<Keyboard> kKeyboardFields = {
    Row<Keyboard>("type", Presence::kOptional, ZUV_AT(type), IntCodec<int>{0, 99}),
    Row<Keyboard>("page1", Presence::kOptional, ZUV_AT(pages[0]), kKeyPage),
    Row<Keyboard>("page2", Presence::kOptional, ZUV_AT(pages[1]), kKeyPage),
};

// An id must be from 1 to its client's highest. The tag is left out when zero, and the answer is
// written only for executed entries.
const Fields<kit::OnceEntry> kOnceEntryFields = {
    Row<kit::OnceEntry>("id", Presence::kRequired, ZUV_AT(id), IntCodec<std::uint64_t>{1, 0, &HighestId}),
    Row<kit::OnceEntry>("executed", Presence::kRequired, ZUV_AT(executed), BoolCodec{}),
    Row<kit::OnceEntry>("tag", Presence::kOptional, ZUV_AT(tag), HexNumberCodec{},
                        [](const kit::OnceEntry& e) { return e.tag != 0; }),
    Row<kit::OnceEntry>("answer", Presence::kOptional, ZUV_AT(answer), HexBytesCodec{},
                        [](const kit::OnceEntry& e) { return e.executed; }),
};
// Built once during static initialization; the requests codec takes its c_str when it reads.
const std::string kRequestsExpected =
    "expected an array of at most " + std::to_string(kit::OnceLedger::kEntriesPerClient) + " requests";

const Fields<kit::OnceClient> kOnceClientFields = {
    Row<kit::OnceClient>("identity", Presence::kRequired, ZUV_AT(identity), HexNumberCodec{}),
    Row<kit::OnceClient>("highest", Presence::kRequired, ZUV_AT(highest), IntCodec<std::uint64_t>{0, INT64_MAX}),
    // A request's id is at most the highest the client has used, read just before.
    {"requests", Presence::kRequired,
     [](const json& v, const std::string& path, const ReadContext& cx, kit::OnceClient& c) {
       // A copy, so the bound applies only inside this client's requests and the caller's context
       // stays unchanged.
       ReadContext in_client = cx;
       // c.highest is already filled because the "highest" row comes before this row; if that key
       // was missing, Need failed there first.
       in_client.highest = static_cast<std::int64_t>(c.highest);
       c.entries = ArrayCodec<kit::OnceEntry, decltype(kit::OnceClient::entries)>{&kOnceEntryFields, kit::OnceLedger::kEntriesPerClient,
                                              kRequestsExpected.c_str()}
                       .Read(v, path, in_client);
     },
     [](const kit::OnceClient& c, json& object) {
       object["requests"] = ArrayCodec<kit::OnceEntry, decltype(kit::OnceClient::entries)>{&kOnceEntryFields}.Write(c.entries);
     }},
};
// Must be defined before kImageFields. Objects in one translation unit are initialized in order of
// definition, and kImageFields takes this string's c_str during its own initialization.
const std::string kClientsExpected =
    "expected an array of at most " + std::to_string(kit::OnceLedger::kClients) + " clients";

const Fields<RegisterImage> kImageFields = {
    {"format", Presence::kOptional,
     [](const json& v, const std::string& path, const ReadContext&, RegisterImage&) {
       // The key may be left out, but when present it must be this exact string.
       if (!v.is_string() || v.get<std::string>() != kFormat) Fail(path, std::string("expected \"") + kFormat + "\"");
     },
     [](const RegisterImage&, json& object) { object["format"] = kFormat; }},
    Row<RegisterImage>("serial_number", Presence::kRequired, ZUV_AT(serial_number),
                       TextCodec{0, &IsSerialNumber, "must be 1 to 16 characters"}),
    Row<RegisterImage>("model", Presence::kRequired, ZUV_AT(model), kText),
    Row<RegisterImage>("application_version", Presence::kRequired, ZUV_AT(application_version), kText),
    Row<RegisterImage>("key_position", Presence::kRequired, ZUV_AT(key_position),
                       TextCodec{0, &IsKeyPosition, "expected \"OFF\", \"REG\", \"X\", \"Z\" or \"PRG\""}),
    {"date", Presence::kOptional,
     [](const json& v, const std::string& path, const ReadContext& cx, RegisterImage& img) {
       // Stored in an optional, so an image without a date stays distinguishable from one with any
       // date.
       img.date = DateCodec{}.Read(v, path, cx);
     },
     [](const RegisterImage& img, json& object) {
       // Written only when set.
       if (img.date) object["date"] = DateCodec{}.Write(*img.date);
     }},
    Row<RegisterImage>("status", Presence::kOptional, ZUV_AT(status), ObjectCodec<Status>{&kStatusFields}),
    Row<RegisterImage>("counters", Presence::kRequired, ZUV_AT(counters), ObjectCodec<Counters>{&kCounterFields}),
    Row<RegisterImage>("document_number", Presence::kOptional, ZUV_AT(document_number), IntCodec<int>{0, 9999}),
    Row<RegisterImage>("vat_rates", Presence::kRequired, ZUV_AT(vat_rates), NumberedCodec<VatRate>{&kVatFields, 99}),
    Row<RegisterImage>("departments", Presence::kRequired, ZUV_AT(departments),
                       NumberedCodec<Department>{&kDepartmentFields, 9999}),
    // The link numbers table records as 16-bit integers: a larger table could never be read whole.
    Row<RegisterImage>("plus", Presence::kRequired, ZUV_AT(plus), NumberedCodec<Plu>{&kPluFields, 32767}),
    Row<RegisterImage>("payments", Presence::kRequired, ZUV_AT(payments), NumberedCodec<Payment>{&kPaymentFields, 99}),
    Row<RegisterImage>("articles", Presence::kRequired, ZUV_AT(articles), ArticlesCodec{&kArticleFields}),
    Row<RegisterImage>("journal", Presence::kOptional, ZUV_AT(journal), ArrayCodec<JournalDoc>{&kJournalFields}),
    Row<RegisterImage>("presets", Presence::kOptional, ZUV_AT(presets), ObjectCodec<Presets>{&kPresetFields}),
    Row<RegisterImage>("keyboard", Presence::kOptional, ZUV_AT(keyboard), ObjectCodec<Keyboard>{&kKeyboardFields}),
    Row<RegisterImage>("display", Presence::kOptional, ZUV_AT(display),
                       TextsCodec<2>{TextCodec{kDisplayWidth}, true, "expected two rows [row 1, row 2]"}),
    Row<RegisterImage>("multiple_receipt", Presence::kOptional, ZUV_AT(multiple_receipt), BoolCodec{}),
    // Absent in images from before the link's exactly-once extension, and left out while empty.
    Row<RegisterImage>("link_clients", Presence::kOptional, ZUV_AT(once.clients),
                       ArrayCodec<kit::OnceClient, decltype(kit::OnceLedger::clients)>{&kOnceClientFields, kit::OnceLedger::kClients, kClientsExpected.c_str()},
                       [](const RegisterImage& img) { return !img.once.clients.empty(); }),
};

#undef ZUV_AT

// The context points at img itself, so bound callbacks such as VatSize see the tables that earlier
// rows have already filled.
RegisterImage Read(const json& j) {
  RegisterImage img;
  Obj top(j, "");
  ReadFields(top, kImageFields, ReadContext{&img, 0}, img);
  top.Done();
  return img;
}

}  // namespace

// Names shared by reading and writing the kind of a JournalDoc; the fallback after the switch
// covers values outside the enumerators.
const char* DocKindName(DocKind kind) {
  switch (kind) {
    case DocKind::kFiscal: return "fiscal";
    case DocKind::kInvoice: return "invoice";
    case DocKind::kNonFiscal: return "non_fiscal";
    case DocKind::kXReport: return "x_report";
    case DocKind::kZReport: return "z_report";
  }
  return "fiscal";
}

// error must point to a string; it is filled only when the result is empty.
std::optional<RegisterImage> ParseImage(const std::string& json_text, const std::string& name, std::string* error) {
  json j;
  try {
    KeyCheck keys;
    // The callback returns true, so nothing is discarded. KeyCheck throws ImageError from inside
    // the parser, and the throw unwinds out of json::parse.
    j = json::parse(json_text, [&keys](int, json::parse_event_t event, json& parsed) {
      keys.See(event, parsed);
      return true;
    });
  } catch (const ImageError& e) {
    *error = name + ": " + e.path + ": " + e.what;
    // Duplicate-key failures are formatted like field failures, with a path.
    return std::nullopt;
  } catch (const json::exception& e) {
    *error = name + ": not valid JSON: " + e.what();
    // Syntax errors keep the library's message, which gives the position.
    return std::nullopt;
  }
  try {
    // Library exceptions raised while reading fields carry no field path, so they are reported
    // with the name only.
    return Read(j);
  } catch (const ImageError& e) {
    *error = name + ": " + e.path + ": " + e.what;
  } catch (const json::exception& e) {
    *error = name + ": " + e.what();
  }
  // Reached only after one of the catches has filled error.
  return std::nullopt;
}

std::optional<RegisterImage> LoadImage(const std::string& path, std::string* error) {
  std::error_code ec;
  // The error-code form means an unexaminable path throws nothing here; it falls through to the
  // open below, which reports it.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a register image";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return std::nullopt;
  }
  // Read in pieces up to the bound, so that a device without end (/dev/zero) is refused too.
  std::string text;
  char piece[65536];
  // read sets failbit on a short final piece, but gcount still holds its bytes. The next pass
  // reads nothing and ends the loop.
  while (in.read(piece, sizeof piece), in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    // Checked after each piece, so at most one piece beyond the bound is held before the file is
    // refused.
    if (text.size() > kMaxImageBytes) {
      *error = path + ": larger than " + std::to_string(kMaxImageBytes / (1024 * 1024)) +
               " MB, too large for a register image";
      return std::nullopt;
    }
  }
  // bad marks a real read error, unlike the flags set by reaching the end.
  if (in.bad()) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  // The path also serves as the name in error messages.
  return ParseImage(text, path, error);
}

std::string ImageToJson(const RegisterImage& img) {
  json j = json::object();
  // nlohmann::json objects keep their keys sorted, so the output is in alphabetical key order
  // rather than table order.
  WriteFields(kImageFields, img, j);
  // Two-space indentation and a final newline.
  return j.dump(2) + "\n";
}

bool SaveImage(const RegisterImage& image, const std::string& path, std::string* error) {
  // The temporary file sits beside the target, in the same directory, so the rename does not cross
  // folders.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = tmp + ": cannot be written";
      return false;
    }
    out << ImageToJson(image);
    // Closing flushes the stream, and the check after it catches a write or flush failure that the
    // earlier check could not see.
    out.close();
    if (!out) {
      *error = tmp + ": cannot be written";
      // The partial temporary file is removed so that no stale .tmp file remains.
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Windows does not rename over an existing file.
    std::remove(path.c_str());
    if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    *error = path + ": cannot be replaced";
    return false;
  }
  return true;
}

}  // namespace zuv::emulator
