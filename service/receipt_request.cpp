/*
 * Turns a receipt body into a checked ReceiptRequest, or refuses it with a status and a message
 * that names the list item and field at fault. ParseReceiptRequest parses the JSON and hands it to
 * Read. Read checks the top-level fields and passes each line, adjustment and payment to its own
 * reader. Every check calls Fail, which throws a Failure that ParseReceiptRequest catches and
 * copies into *error, so the first fault found ends the parse. On success the body is dumped again
 * with the sorted keys nlohmann::json keeps, and ReceiptRequestFromCanonical rebuilds a request
 * from that text.
 */
#include "service/receipt_request.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/cp1252.h"

namespace zuv::service {
namespace {

using nlohmann::json;

// Thrown only by Fail and caught only in ParseReceiptRequest. Its own type keeps it apart from
// json::exception, which is caught there separately.
struct Failure {
  RequestError error;
};

// Never returns, so the code after a check can treat the value as good.
[[noreturn]] void Fail(int status, std::string message) { throw Failure{{status, std::move(message)}}; }

// The value as the client would read it, clipped to 80 characters: a longer dump keeps its first
// 77 and adds "...". Invalid UTF-8 is replaced instead of throwing, so building a message cannot
// itself fail.
std::string Shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

// "line 2, field \"price\"", or "field \"id\"" outside the lists.
struct Where {
  std::string list;  // "line", "adjustment", "payment"; empty: the body
  std::size_t index = 0;
  std::string Of(const std::string& field) const {
    return list.empty() ? "field \"" + field + "\"" : list + " " + std::to_string(index + 1) + ", field \"" + field + "\"";
  }
};

// at throws on a missing key; every caller checks contains first so that the message names the
// field.
const json& Member(const json& object, const char* name) { return object.at(name); }

std::string NeedString(const json& value, const Where& at, const std::string& field) {
  if (!value.is_string()) Fail(400, at.Of(field) + " must be a string, not " + Shown(value));
  return value.get<std::string>();
}

int NeedInteger(const json& value, const Where& at, const std::string& field, int low, int high) {
  if (!value.is_number_integer()) Fail(400, at.Of(field) + " must be an integer, not " + Shown(value));
  // Read as 64 bits before the range check, so a value beyond int is compared whole; the narrowing
  // cast below only runs for values within low..high.
  const std::int64_t n = value.get<std::int64_t>();
  if (n < low || n > high)
    Fail(422, at.Of(field) + ": " + Shown(value) + " is not " + std::to_string(low) + ".." + std::to_string(high));
  return static_cast<int>(n);
}

const json& NeedArray(const json& value, const Where& at, const std::string& field) {
  if (!value.is_array()) Fail(400, at.Of(field) + " must be an array, not " + Shown(value));
  return value;
}

// what names the value outside lists; inside a list the message names the item instead, for
// example "payment 1".
void NeedObject(const json& value, const Where& at, const std::string& what) {
  if (!value.is_object())
    Fail(400, (at.list.empty() ? what : at.list + " " + std::to_string(at.index + 1)) + " must be a JSON object, not " +
                  Shown(value));
}

// Any key not in known fails with 400, naming the first such key in the object's sorted key order.
void OnlyKnown(const json& object, std::initializer_list<const char*> known, const Where& at) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
      Fail(400, "unknown " + at.Of(it.key()));
}

// A text for the register: one line, in Windows-1252, at most max bytes there.
std::string RegisterText(const json& value, const Where& at, const std::string& field, std::size_t max) {
  // CR, LF and "|" are refused on the UTF-8 text, and only then is it converted. The length limit
  // counts the converted bytes, so "Caffè" counts 5, not the 6 bytes of its UTF-8.
  const std::string text = NeedString(value, at, field);
  if (text.find_first_of("\r\n|") != std::string::npos)
    Fail(422, at.Of(field) + ": " + Shown(value) + " holds a line break or \"|\"");
  std::string out, problem;
  if (!cp1252::FromUnicodeExact(text, cp1252::UnicodeForm::kUtf8, &out, &problem))
    Fail(422, at.Of(field) + ": " + Shown(value) + " cannot be written in Windows-1252");
  if (out.size() > max)
    Fail(422, at.Of(field) + ": " + Shown(value) + " is longer than " + std::to_string(max) + " characters");
  return out;
}

// An Italian-format decimal with at most `decimals` decimals, above zero (or zero when allowed)
// and at most max (in the same units).
std::string Decimal(const json& value, const Where& at, const std::string& field, int decimals, bool zero,
                    std::int64_t max, const char* example) {
  // Returns the client's text unchanged once ItalianDecimal accepts it, so "2,5" reaches the
  // register as "2,5". zero and max are compared on the scaled value: a price of "2,50" with 2
  // decimals is 250.
  const std::string text = NeedString(value, at, field);
  const std::optional<std::int64_t> v = ItalianDecimal(text, decimals);
  if (!v)
    Fail(422, at.Of(field) + ": " + Shown(value) + " is not written as the register reads it: digits, then "
                                                   "optionally \",\" and at most " +
                  std::to_string(decimals) + " decimals, no point or sign (" + example + ")");
  // zero refuses only an exact 0. A percent of "100,01" is 10001 hundredths, above 10000, so it is
  // out of range.
  if ((*v == 0 && !zero) || *v > max)
    Fail(422, at.Of(field) + ": " + Shown(value) + " is out of range");
  return text;
}

// Limits in each field's smallest unit; the trailing comments show the same limits in Italian
// format.
constexpr std::int64_t kMaxCents = 99999999;        // 999.999,99
constexpr std::int64_t kMaxThousandths = 99999999;  // 99.999,999
constexpr std::size_t kMaxDescription = 38;

ReceiptLine ReadLine(const json& l, const Where& at) {
  NeedObject(l, at, "");
  OnlyKnown(l, {"description", "department", "plu", "barcode", "quantity", "price"}, at);
  ReceiptLine line;
  // Counts the item keys present: none, two or three all fail the same way, so a lone price and
  // department plus plu both get "needs exactly one of".
  const int items = static_cast<int>(l.contains("department")) + static_cast<int>(l.contains("plu")) +
                    static_cast<int>(l.contains("barcode"));
  if (items != 1)
    Fail(400, at.list + " " + std::to_string(at.index + 1) + " needs exactly one of \"department\", \"plu\", \"barcode\"");
  if (l.contains("department")) {
    line.kind = ReceiptLine::Kind::kDepartment;
    // to_string rewrites the checked number, so item holds plain digits.
    line.item = std::to_string(NeedInteger(Member(l, "department"), at, "department", 1, 9999));
  } else if (l.contains("plu")) {
    line.kind = ReceiptLine::Kind::kPlu;
    line.item = std::to_string(NeedInteger(Member(l, "plu"), at, "plu", 1, 32767));
  } else {
    line.kind = ReceiptLine::Kind::kBarcode;
    line.item = NeedString(Member(l, "barcode"), at, "barcode");
    // Barcodes stay strings so leading zeros survive; only 1 to 32 ASCII digits pass.
    if (line.item.empty() || line.item.size() > 32 ||
        !std::all_of(line.item.begin(), line.item.end(), [](char c) { return c >= '0' && c <= '9'; }))
      Fail(422, at.Of("barcode") + ": " + Shown(Member(l, "barcode")) + " is not 1 to 32 digits");
  }
  if (l.contains("description")) line.description = RegisterText(Member(l, "description"), at, "description", kMaxDescription);
  // Quantity has 3 decimals and must be above zero; price has 2 decimals and may be zero.
  if (l.contains("quantity"))
    line.quantity = Decimal(Member(l, "quantity"), at, "quantity", 3, false, kMaxThousandths, "\"1,000\", \"0,5\"");
  if (l.contains("price")) line.price = Decimal(Member(l, "price"), at, "price", 2, true, kMaxCents, "\"2,50\"");
  return line;
}

ReceiptAdjustment ReadAdjustment(const json& a, const Where& at) {
  NeedObject(a, at, "");
  OnlyKnown(a, {"kind", "amount", "percent"}, at);
  ReceiptAdjustment adj;
  if (!a.contains("kind")) Fail(400, at.list + " " + std::to_string(at.index + 1) + " needs \"kind\"");
  const std::string kind = NeedString(Member(a, "kind"), at, "kind");
  if (kind != "discount" && kind != "surcharge")
    Fail(422, at.Of("kind") + ": " + Shown(Member(a, "kind")) + " is not \"discount\" or \"surcharge\"");
  adj.discount = kind == "discount";
  // True when both or neither are present; either way the result is 400.
  if (a.contains("amount") == a.contains("percent"))
    Fail(400, at.list + " " + std::to_string(at.index + 1) + " needs exactly one of \"amount\", \"percent\"");
  if (a.contains("amount")) adj.amount = Decimal(Member(a, "amount"), at, "amount", 2, false, kMaxCents, "\"1,00\"");
  // A max of 10000 in hundredths is 100,00 percent.
  if (a.contains("percent")) adj.percent = Decimal(Member(a, "percent"), at, "percent", 2, false, 10000, "\"10\", \"12,5\"");
  return adj;
}

ReceiptPayment ReadPayment(const json& p, const Where& at) {
  NeedObject(p, at, "");
  OnlyKnown(p, {"type", "number", "amount"}, at);
  ReceiptPayment pay;
  if (!p.contains("type")) Fail(400, at.list + " " + std::to_string(at.index + 1) + " needs \"type\"");
  // type is required; number keeps its default of 1 when absent.
  pay.type = NeedInteger(Member(p, "type"), at, "type", 1, 99);
  if (p.contains("number")) pay.number = NeedInteger(Member(p, "number"), at, "number", 1, 8);
  if (p.contains("amount")) pay.amount = Decimal(Member(p, "amount"), at, "amount", 2, false, kMaxCents, "\"10,00\"");
  return pay;
}

ReceiptRequest Read(const json& body) {
  const Where top;
  NeedObject(body, top, "the body");
  OnlyKnown(body, {"id", "lines", "adjustments", "payments", "fiscal_code", "operator"}, top);
  ReceiptRequest r;
  // Each required field is checked with contains first, giving a named 400 instead of a generic
  // JSON error.
  if (!body.contains("id")) Fail(400, "field \"id\" is missing: a receipt needs the client's id");
  r.clientId = NeedString(Member(body, "id"), top, "id");
  // The limit counts bytes of the UTF-8 text, not characters.
  if (r.clientId.empty() || r.clientId.size() > kMaxClientIdBytes)
    Fail(422, "field \"id\": " + Shown(Member(body, "id")) + " is not 1 to " + std::to_string(kMaxClientIdBytes) + " bytes");
  if (!body.contains("lines")) Fail(400, "field \"lines\" is missing");
  const json& lines = NeedArray(Member(body, "lines"), top, "lines");
  if (lines.empty() || lines.size() > kMaxReceiptLines)
    Fail(422, "field \"lines\": a receipt has 1 to " + std::to_string(kMaxReceiptLines) + " lines, not " +
                  std::to_string(lines.size()));
  // Each item gets its own Where with the 0-based i, and the first bad item stops the parse.
  for (std::size_t i = 0; i < lines.size(); ++i) r.lines.push_back(ReadLine(lines[i], {"line", i}));
  if (body.contains("adjustments")) {
    const json& adjustments = NeedArray(Member(body, "adjustments"), top, "adjustments");
    // adjustments may be absent or empty, unlike lines and payments.
    if (adjustments.size() > kMaxReceiptLines) Fail(422, "field \"adjustments\": more than " + std::to_string(kMaxReceiptLines));
    for (std::size_t i = 0; i < adjustments.size(); ++i)
      r.adjustments.push_back(ReadAdjustment(adjustments[i], {"adjustment", i}));
  }
  if (!body.contains("payments")) Fail(400, "field \"payments\" is missing");
  const json& payments = NeedArray(Member(body, "payments"), top, "payments");
  // Between 1 and 8 payments.
  if (payments.empty() || payments.size() > 8)
    Fail(422, "field \"payments\": a receipt has 1 to 8 payments, not " + std::to_string(payments.size()));
  for (std::size_t i = 0; i < payments.size(); ++i) {
    r.payments.push_back(ReadPayment(payments[i], {"payment", i}));
    // An empty amount means what is still due, so only the last payment may leave it out. [{type
    // 1}, {type 2, amount}] therefore fails on payment 1.
    if (r.payments.back().amount.empty() && i + 1 != payments.size())
      Fail(422, "payment " + std::to_string(i + 1) + ": only the last payment may leave out \"amount\" (what is still due)");
  }
  if (body.contains("fiscal_code")) {
    r.fiscalCode = NeedString(Member(body, "fiscal_code"), top, "fiscal_code");
    const std::string& cf = r.fiscalCode;
    // Accepts either 16 ASCII letters or digits, in either case, or 11 digits; the text is kept as
    // given.
    const bool code = cf.size() == 16 && std::all_of(cf.begin(), cf.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    const bool vat = cf.size() == 11 && std::all_of(cf.begin(), cf.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!code && !vat)
      Fail(422, "field \"fiscal_code\": " + Shown(Member(body, "fiscal_code")) +
                    " is not a fiscal code (16 letters and digits) or a VAT number (11 digits)");
  }
  if (body.contains("operator")) {
    const json& op = Member(body, "operator");
    NeedObject(op, top, "field \"operator\"");
    // An empty Where, so messages read "field "password"" and "field "operator.id"" with no list
    // prefix.
    OnlyKnown(op, {"id"}, Where{});
    if (!op.contains("id")) Fail(400, "field \"operator\" needs \"id\"");
    r.operatorId = NeedInteger(Member(op, "id"), Where{}, "operator.id", 1, 99);
  }
  // Runs only after every check passes. strict throws on invalid UTF-8, which is caught as a 400.
  // Sorted keys and no whitespace make bodies that differ only in key order or spacing dump the
  // same.
  r.canonical = body.dump(-1, ' ', false, json::error_handler_t::strict);
  return r;
}

}  // namespace

// Splits at the first comma; a second comma lands in frac and fails the digit test. At most 9
// whole digits keep stoll and the scaling within int64.
std::optional<std::int64_t> ItalianDecimal(const std::string& text, int decimals) {
  const std::size_t comma = text.find(',');
  const std::string whole = text.substr(0, comma);
  const std::string frac = comma == std::string::npos ? "" : text.substr(comma + 1);
  auto digits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Only ASCII digits pass, so empty text, a sign, a point, a space or an exponent are all
  // refused.
  if (whole.empty() || whole.size() > 9 || !digits(whole)) return std::nullopt;
  // A trailing comma with nothing after it, as in "2,", fails, and with 0 decimals any comma
  // fails, as "15,0" does.
  if (comma != std::string::npos && (frac.empty() || static_cast<int>(frac.size()) > decimals || !digits(frac)))
    return std::nullopt;
  std::int64_t value = std::stoll(whole);
  // Short fractions are padded with zeros. "2,5" with 2 decimals: 2, then 2*10+5=25, then
  // 25*10+0=250.
  for (int i = 0; i < decimals; ++i)
    value = value * 10 + (static_cast<std::size_t>(i) < frac.size() ? frac[static_cast<std::size_t>(i)] - '0' : 0);
  return value;
}

// Formats the magnitude and puts the sign in front, with cents padded to two digits and no
// grouping mark: 5 gives "0,05".
std::string AmountText(std::int64_t cents) {
  const bool negative = cents < 0;
  const std::int64_t v = negative ? -cents : cents;
  std::string frac = std::to_string(v % 100);
  if (frac.size() < 2) frac = "0" + frac;
  return (negative ? "-" : "") + std::to_string(v / 100) + "," + frac;
}

std::optional<ReceiptRequest> ParseReceiptRequest(const std::string& body, RequestError* error) {
  const std::optional<json> parsed = ParseJsonBody(body, error);
  if (!parsed) return std::nullopt;
  // Failure already carries its status; any json::exception that escapes Read becomes a 400.
  try {
    return Read(*parsed);
  } catch (const Failure& f) {
    *error = f.error;
  } catch (const json::exception& e) {
    *error = {400, std::string("malformed body: ") + e.what()};
  }
  return std::nullopt;
}

// The canonical text came from a successful parse, so the error is dropped; nothing comes back
// only when the text does not parse.
std::optional<ReceiptRequest> ReceiptRequestFromCanonical(const std::string& canonical) {
  RequestError ignored;
  return ParseReceiptRequest(canonical, &ignored);
}

}  // namespace zuv::service
