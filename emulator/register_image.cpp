#include "emulator/register_image.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

struct ImageError {
  std::string path;
  std::string what;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw ImageError{path, what}; }

std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Follows the parser through the document and refuses a key that appears twice in one object
// (the JSON reader would keep the last and silently drop the first). Knows where it is, so the
// message names the key by its path.
class KeyCheck {
 public:
  void See(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        NextElement();
        open_.push_back({event == json::parse_event_t::array_start, -1, {}, {}});
        break;
      case json::parse_event_t::key: {
        Level& level = open_.back();
        level.key = parsed.get<std::string>();
        if (!level.keys.insert(level.key).second) Fail(Path(), "appears twice");
        break;
      }
      case json::parse_event_t::value: NextElement(); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: open_.pop_back(); break;
    }
  }

 private:
  struct Level {
    bool array = false;
    long index = -1;             // arrays: the element being read
    std::string key;             // objects: the key being read
    std::set<std::string> keys;  // objects: the keys read so far
  };

  void NextElement() {
    if (!open_.empty() && open_.back().array) ++open_.back().index;
  }
  std::string Path() const {
    std::string path;
    for (const Level& level : open_)
      path = level.array ? Index(path, static_cast<std::size_t>(level.index)) : Join(path, level.key);
    return path;
  }

  std::vector<Level> open_;
};

// An object whose keys are checked: every key read is noted, and Done() refuses the others, so
// that a misspelt field is reported instead of silently taking its default.
class Obj {
 public:
  Obj(const json& j, std::string path) : j_(j), path_(std::move(path)) {
    if (!j_.is_object()) Fail(path_.empty() ? "(top level)" : path_, "expected an object");
  }

  const json* Find(const std::string& key) {
    seen_.insert(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  const json& Need(const std::string& key) {
    const json* v = Find(key);
    if (!v) Fail(Join(path_, key), "missing");
    return *v;
  }
  std::string PathOf(const std::string& key) const { return Join(path_, key); }
  void Done() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!seen_.count(it.key())) Fail(Join(path_, it.key()), "unknown field");
  }

 private:
  const json& j_;
  std::string path_;
  std::set<std::string> seen_;
};

std::string Str(const json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a string");
  return cp1252::FromUtf8(v.get<std::string>());
}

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
  if (!v.is_number()) Fail(path, std::string("expected ") + what);
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  auto too_many_decimals = [&] {
    Fail(path, std::string("expected ") + what + " with at most " + std::to_string(decimals) + " decimals");
  };
  constexpr std::int64_t kLimit = 1000000000000;  // whole units
  std::int64_t value = 0;
  if (v.is_number_unsigned()) {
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
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    // Only a long run of decimals overflows the buffer (the whole part has at most 13 digits).
    if (res.ec != std::errc()) too_many_decimals();
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (fraction.size() > static_cast<std::size_t>(decimals)) too_many_decimals();
    for (char c : whole) value = value * 10 + (c - '0');
    for (int i = 0; i < decimals; ++i)
      value = value * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] - '0' : 0);
    if (negative) value = -value;
  }
  if (value < 0 && !signed_value) Fail(path, "must not be negative");
  return value;
}

// Money in euros: prices, counters and payment totals never go below zero; the sales totals of
// items and VAT rates do when returns exceed sales (see docs/register-image.md).
std::int64_t AmountField(const json& v, const std::string& path) { return Decimal(v, path, 2, "an amount in euros", false); }
std::int64_t SignedAmountField(const json& v, const std::string& path) { return Decimal(v, path, 2, "an amount in euros", true); }
std::int64_t QuantityField(const json& v, const std::string& path) { return Decimal(v, path, 3, "a quantity", true); }

// A text the register keeps in a field of `width` characters (counted in its code page).
std::string TextField(const json& v, const std::string& path, std::size_t width) {
  std::string s = Str(v, path);
  if (s.size() > width) Fail(path, "longer than " + std::to_string(width) + " characters");
  return s;
}
std::string DescriptionField(const json& v, const std::string& path) { return TextField(v, path, kDescriptionWidth); }

bool Bool(const json& v, const std::string& path) {
  if (!v.is_boolean()) Fail(path, "expected true or false");
  return v.get<bool>();
}

int Date(const json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a date \"YYYY-MM-DD\"");
  std::string s = v.get<std::string>();
  int y, m, d;
  char tail;
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || s[4] != '-' ||
      s[7] != '-' || !ValidDate(y, m, d))
    Fail(path, "expected a date \"YYYY-MM-DD\", got \"" + s + "\"");
  return y * 10000 + m * 100 + d;
}

std::string DateText(int yyyymmdd) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return buf;
}

std::array<std::int64_t, 3> Prices(const json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 3) Fail(path, "expected three prices [level 1, level 2, level 3]");
  std::array<std::int64_t, 3> p{};
  for (std::size_t i = 0; i < 3; ++i) p[i] = AmountField(v[i], Index(path, i));
  return p;
}

void ReadTotals(Obj& o, Totals* t) {
  if (const json* q = o.Find("quantity")) t->quantity = QuantityField(*q, o.PathOf("quantity"));
  if (const json* a = o.Find("amount")) t->amount = SignedAmountField(*a, o.PathOf("amount"));
}

// {"size": N, "records": [ {... "number": n ...} ]} with every number in 1..N and unique.
template <typename Record, typename ReadRecord>
NumberedTable<Record> Table(const json& v, const std::string& path, int max_size, ReadRecord read) {
  Obj o(v, path);
  NumberedTable<Record> t;
  t.size = static_cast<int>(Integer(o.Need("size"), o.PathOf("size"), 0, max_size));
  const json& recs = o.Need("records");
  if (!recs.is_array()) Fail(o.PathOf("records"), "expected an array");
  for (std::size_t i = 0; i < recs.size(); ++i) {
    std::string rp = Index(o.PathOf("records"), i);
    Obj r(recs[i], rp);
    int n = static_cast<int>(Integer(r.Need("number"), r.PathOf("number"), 1, t.size));
    if (t.records.count(n)) Fail(r.PathOf("number"), "number " + std::to_string(n) + " appears twice");
    t.records[n] = read(r);
    r.Done();
  }
  o.Done();
  return t;
}

PaymentKind Kind(const json& v, const std::string& path) {
  std::string s = v.is_string() ? v.get<std::string>() : std::string();
  if (s == "collected") return PaymentKind::kCollected;
  if (s == "not_collected") return PaymentKind::kNotCollected;
  if (s == "bank_transfer") return PaymentKind::kBankTransfer;
  Fail(path, "expected \"collected\", \"not_collected\" or \"bank_transfer\"");
}

const char* KindText(PaymentKind k) {
  switch (k) {
    case PaymentKind::kCollected: return "collected";
    case PaymentKind::kNotCollected: return "not_collected";
    case PaymentKind::kBankTransfer: return "bank_transfer";
  }
  return "collected";
}

DocKind ParseDocKind(const json& v, const std::string& path) {
  std::string s = v.is_string() ? v.get<std::string>() : std::string();
  for (DocKind k : {DocKind::kFiscal, DocKind::kInvoice, DocKind::kNonFiscal, DocKind::kXReport, DocKind::kZReport})
    if (s == DocKindName(k)) return k;
  Fail(path, "expected \"fiscal\", \"invoice\", \"non_fiscal\", \"x_report\" or \"z_report\"");
}

// width: the longest value the register keeps; 0 for no limit.
std::map<int, std::string> PresetMap(const json& v, const std::string& path, std::size_t width = 0) {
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

// A 64-bit number written as 16 hexadecimal digits.
std::uint64_t HexNumber(const json& v, const std::string& path) {
  const std::string s = Str(v, path);
  if (s.size() != 16 || s.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    Fail(path, "expected 16 hexadecimal digits (upper case)");
  return std::stoull(s, nullptr, 16);
}

// Bytes written as pairs of hexadecimal digits.
std::string HexBytes(const json& v, const std::string& path) {
  const std::string s = Str(v, path);
  if (s.size() % 2 || s.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    Fail(path, "expected pairs of hexadecimal digits (upper case)");
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) out.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

RegisterImage Read(const json& j) {
  RegisterImage img;
  Obj top(j, "");
  if (const json* f = top.Find("format")) {
    if (!f->is_string() || f->get<std::string>() != "zuvnolva-register-image/1")
      Fail("format", "expected \"zuvnolva-register-image/1\"");
  }
  img.serial_number = Str(top.Need("serial_number"), "serial_number");
  if (img.serial_number.empty() || img.serial_number.size() > 16) Fail("serial_number", "must be 1 to 16 characters");
  img.model = Str(top.Need("model"), "model");
  img.application_version = Str(top.Need("application_version"), "application_version");
  img.key_position = Str(top.Need("key_position"), "key_position");
  if (img.key_position != "OFF" && img.key_position != "REG" && img.key_position != "X" && img.key_position != "Z" &&
      img.key_position != "PRG")
    Fail("key_position", "expected \"OFF\", \"REG\", \"X\", \"Z\" or \"PRG\"");
  if (const json* d = top.Find("date")) img.date = Date(*d, "date");

  if (const json* s = top.Find("status")) {
    Obj o(*s, "status");
    auto flag = [&o](const char* key, bool* out) {
      if (const json* v = o.Find(key)) *out = Bool(*v, o.PathOf(key));
    };
    flag("closure_required", &img.status.closure_required);
    flag("fiscal_memory_near_full", &img.status.fiscal_memory_near_full);
    flag("paper_near_end", &img.status.paper_near_end);
    flag("paper_out", &img.status.paper_out);
    flag("journal_near_full", &img.status.journal_near_full);
    o.Done();
  }

  {
    Obj o(top.Need("counters"), "counters");
    Counters& c = img.counters;
    auto money = [&o](const char* key, std::int64_t* out) { *out = AmountField(o.Need(key), o.PathOf(key)); };
    auto count = [&o](const char* key, std::int64_t* out) {
      *out = Integer(o.Need(key), o.PathOf(key), 0, 999999999);
    };
    money("daily_collected", &c.daily_collected);
    money("daily_not_collected", &c.daily_not_collected);
    money("daily_bank_transfer", &c.daily_bank_transfer);
    money("daily_voids", &c.daily_voids);
    money("daily_returns", &c.daily_returns);
    money("daily_discounts", &c.daily_discounts);
    money("daily_surcharges", &c.daily_surcharges);
    count("fiscal_receipts", &c.fiscal_receipts);
    count("non_fiscal_receipts", &c.non_fiscal_receipts);
    count("fiscal_memory_reports", &c.fiscal_memory_reports);
    count("closures", &c.closures);
    money("grand_total", &c.grand_total);
    count("invoices_and_receipts", &c.invoices_and_receipts);
    money("invoices_and_receipts_total", &c.invoices_and_receipts_total);
    count("resets", &c.resets);
    o.Done();
  }
  if (const json* d = top.Find("document_number"))
    img.document_number = static_cast<int>(Integer(*d, "document_number", 0, 9999));

  img.vat_rates = Table<VatRate>(top.Need("vat_rates"), "vat_rates", 99, [](Obj& r) {
    VatRate v;
    v.description = DescriptionField(r.Need("description"), r.PathOf("description"));
    v.rate = Decimal(r.Need("rate"), r.PathOf("rate"), 2, "a rate in percent", true);
    if (v.rate < 0 || v.rate > 10000) Fail(r.PathOf("rate"), "must be from 0 to 100");
    if (const json* t = r.Find("total")) v.total = SignedAmountField(*t, r.PathOf("total"));
    return v;
  });
  const int vat_size = img.vat_rates.size;

  img.departments = Table<Department>(top.Need("departments"), "departments", 9999, [vat_size](Obj& r) {
    Department d;
    d.description = DescriptionField(r.Need("description"), r.PathOf("description"));
    d.prices = Prices(r.Need("prices"), r.PathOf("prices"));
    d.vat_code = static_cast<int>(Integer(r.Need("vat_code"), r.PathOf("vat_code"), 0, vat_size));
    d.group = static_cast<int>(Integer(r.Need("group"), r.PathOf("group"), 0, 99));
    ReadTotals(r, &d.totals);
    return d;
  });
  const int dept_size = img.departments.size;

  // The link numbers table records as 16-bit integers: a larger table could never be read whole.
  img.plus = Table<Plu>(top.Need("plus"), "plus", 32767, [vat_size, dept_size](Obj& r) {
    Plu p;
    p.description = DescriptionField(r.Need("description"), r.PathOf("description"));
    p.prices = Prices(r.Need("prices"), r.PathOf("prices"));
    p.vat_code = static_cast<int>(Integer(r.Need("vat_code"), r.PathOf("vat_code"), 0, vat_size));
    p.department = static_cast<int>(Integer(r.Need("department"), r.PathOf("department"), 0, dept_size));
    ReadTotals(r, &p.totals);
    return p;
  });

  img.payments = Table<Payment>(top.Need("payments"), "payments", 99, [](Obj& r) {
    Payment p;
    p.description = DescriptionField(r.Need("description"), r.PathOf("description"));
    p.kind = Kind(r.Need("kind"), r.PathOf("kind"));
    if (const json* e = r.Find("entries")) {
      std::string ep = r.PathOf("entries");
      if (!e->is_array() || e->size() > 8) Fail(ep, "expected an array of at most 8 sub-entries");
      for (std::size_t i = 0; i < e->size(); ++i) {
        Obj eo((*e)[i], Index(ep, i));
        if (const json* d = eo.Find("description"))
          p.entries[i].description = DescriptionField(*d, eo.PathOf("description"));
        if (const json* c = eo.Find("count")) p.entries[i].count = Integer(*c, eo.PathOf("count"), 0, 999999999);
        if (const json* a = eo.Find("amount")) p.entries[i].amount = AmountField(*a, eo.PathOf("amount"));
        eo.Done();
      }
    }
    return p;
  });

  {
    Obj o(top.Need("articles"), "articles");
    img.articles.size = static_cast<int>(Integer(o.Need("size"), o.PathOf("size"), 0, 999999));
    const json& recs = o.Need("records");
    if (!recs.is_array()) Fail(o.PathOf("records"), "expected an array");
    if (static_cast<int>(recs.size()) > img.articles.size)
      Fail(o.PathOf("records"), "more records than the size of the table");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      Obj r(recs[i], Index(o.PathOf("records"), i));
      Article a;
      a.barcode = Str(r.Need("barcode"), r.PathOf("barcode"));
      if (a.barcode.empty() || a.barcode.size() > 13 || a.barcode.find_first_not_of("0123456789") != std::string::npos)
        Fail(r.PathOf("barcode"), "expected 1 to 13 digits");
      if (!seen.insert(a.barcode).second) Fail(r.PathOf("barcode"), "barcode " + a.barcode + " appears twice");
      a.barcode_type = static_cast<int>(Integer(r.Need("barcode_type"), r.PathOf("barcode_type"), 0, 99));
      a.description = DescriptionField(r.Need("description"), r.PathOf("description"));
      a.department = static_cast<int>(Integer(r.Need("department"), r.PathOf("department"), 0, dept_size));
      a.prices = Prices(r.Need("prices"), r.PathOf("prices"));
      a.single_item = static_cast<int>(Integer(r.Need("single_item"), r.PathOf("single_item"), 0, 1));
      ReadTotals(r, &a.totals);
      r.Done();
      img.articles.records.push_back(std::move(a));
    }
    o.Done();
  }

  if (const json* jr = top.Find("journal")) {
    if (!jr->is_array()) Fail("journal", "expected an array");
    for (std::size_t i = 0; i < jr->size(); ++i) {
      Obj r((*jr)[i], Index("journal", i));
      JournalDoc d;
      d.date = Date(r.Need("date"), r.PathOf("date"));
      d.closure = static_cast<int>(Integer(r.Need("closure"), r.PathOf("closure"), 0, 99999));
      d.number = static_cast<int>(Integer(r.Need("number"), r.PathOf("number"), 0, 9999));
      d.kind = ParseDocKind(r.Need("kind"), r.PathOf("kind"));
      const json& lines = r.Need("lines");
      if (!lines.is_array()) Fail(r.PathOf("lines"), "expected an array of strings");
      for (std::size_t k = 0; k < lines.size(); ++k) d.lines.push_back(Str(lines[k], Index(r.PathOf("lines"), k)));
      r.Done();
      img.journal.push_back(std::move(d));
    }
  }

  if (const json* p = top.Find("presets")) {
    Obj o(*p, "presets");
    if (const json* v = o.Find("flags")) img.presets.flags = PresetMap(*v, "presets.flags");
    if (const json* v = o.Find("numeric")) img.presets.numeric = PresetMap(*v, "presets.numeric");
    if (const json* v = o.Find("totalizers")) img.presets.totalizers = PresetMap(*v, "presets.totalizers");
    if (const json* v = o.Find("descriptors")) img.presets.descriptors = PresetMap(*v, "presets.descriptors", kDescriptionWidth);
    if (const json* v = o.Find("dates")) img.presets.dates = PresetMap(*v, "presets.dates");
    o.Done();
  }

  if (const json* k = top.Find("keyboard")) {
    Obj o(*k, "keyboard");
    if (const json* t = o.Find("type")) img.keyboard.type = static_cast<int>(Integer(*t, "keyboard.type", 0, 99));
    for (int page = 0; page < 2; ++page) {
      std::string key = "page" + std::to_string(page + 1);
      const json* v = o.Find(key);
      if (!v) continue;
      if (!v->is_array() || v->size() > kKeysPerPage) Fail(o.PathOf(key), "expected an array of at most 48 key codes");
      for (std::size_t i = 0; i < v->size(); ++i) img.keyboard.pages[page][i] = Str((*v)[i], Index(o.PathOf(key), i));
    }
    o.Done();
  }

  if (const json* d = top.Find("display")) {
    if (!d->is_array() || d->size() != 2) Fail("display", "expected two rows [row 1, row 2]");
    for (std::size_t i = 0; i < 2; ++i) img.display[i] = TextField((*d)[i], Index("display", i), kDisplayWidth);
  }
  if (const json* m = top.Find("multiple_receipt")) img.multiple_receipt = Bool(*m, "multiple_receipt");
  if (const json* lc = top.Find("link_clients")) {
    if (!lc->is_array() || lc->size() > kit::OnceLedger::kClients)
      Fail("link_clients", "expected an array of at most " + std::to_string(kit::OnceLedger::kClients) + " clients");
    for (std::size_t i = 0; i < lc->size(); ++i) {
      Obj c((*lc)[i], Index("link_clients", i));
      kit::OnceClient client;
      client.identity = HexNumber(c.Need("identity"), c.PathOf("identity"));
      client.highest = static_cast<std::uint64_t>(Integer(c.Need("highest"), c.PathOf("highest"), 0, INT64_MAX));
      const json& reqs = c.Need("requests");
      if (!reqs.is_array() || reqs.size() > kit::OnceLedger::kEntriesPerClient)
        Fail(c.PathOf("requests"), "expected an array of at most " +
                                       std::to_string(kit::OnceLedger::kEntriesPerClient) + " requests");
      for (std::size_t k = 0; k < reqs.size(); ++k) {
        Obj r(reqs[k], Index(c.PathOf("requests"), k));
        kit::OnceEntry e;
        e.id = static_cast<std::uint64_t>(Integer(r.Need("id"), r.PathOf("id"), 1, static_cast<std::int64_t>(client.highest)));
        e.executed = Bool(r.Need("executed"), r.PathOf("executed"));
        if (const json* t = r.Find("tag")) e.tag = HexNumber(*t, r.PathOf("tag"));
        if (const json* a = r.Find("answer")) e.answer = HexBytes(*a, r.PathOf("answer"));
        r.Done();
        client.entries.push_back(std::move(e));
      }
      c.Done();
      img.once.clients.push_back(std::move(client));
    }
  }
  top.Done();
  return img;
}

json Money(std::int64_t cents) {
  if (cents % 100 == 0) return cents / 100;
  return static_cast<double>(cents) / 100.0;
}
json Quantity(std::int64_t milli) {
  if (milli % 1000 == 0) return milli / 1000;
  return static_cast<double>(milli) / 1000.0;
}
json Text(const std::string& s) { return cp1252::ToUtf8(s); }

json HexText(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

json PricesJson(const std::array<std::int64_t, 3>& p) { return json::array({Money(p[0]), Money(p[1]), Money(p[2])}); }

json PresetJson(const std::map<int, std::string>& m) {
  json o = json::object();
  for (const auto& [id, v] : m) o[std::to_string(id)] = Text(v);
  return o;
}

}  // namespace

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

std::optional<RegisterImage> ParseImage(const std::string& json_text, const std::string& name, std::string* error) {
  json j;
  try {
    KeyCheck keys;
    j = json::parse(json_text, [&keys](int, json::parse_event_t event, json& parsed) {
      keys.See(event, parsed);
      return true;
    });
  } catch (const ImageError& e) {
    *error = name + ": " + e.path + ": " + e.what;
    return std::nullopt;
  } catch (const json::exception& e) {
    *error = name + ": not valid JSON: " + e.what();
    return std::nullopt;
  }
  try {
    return Read(j);
  } catch (const ImageError& e) {
    *error = name + ": " + e.path + ": " + e.what;
  } catch (const json::exception& e) {
    *error = name + ": " + e.what();
  }
  return std::nullopt;
}

std::optional<RegisterImage> LoadImage(const std::string& path, std::string* error) {
  std::error_code ec;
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
  while (in.read(piece, sizeof piece), in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxImageBytes) {
      *error = path + ": larger than " + std::to_string(kMaxImageBytes / (1024 * 1024)) +
               " MB, too large for a register image";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  return ParseImage(text, path, error);
}

std::string ImageToJson(const RegisterImage& img) {
  json j;
  j["format"] = "zuvnolva-register-image/1";
  j["serial_number"] = Text(img.serial_number);
  j["model"] = Text(img.model);
  j["application_version"] = Text(img.application_version);
  j["key_position"] = img.key_position;
  if (img.date) j["date"] = DateText(*img.date);
  j["status"] = {{"closure_required", img.status.closure_required},
                 {"fiscal_memory_near_full", img.status.fiscal_memory_near_full},
                 {"paper_near_end", img.status.paper_near_end},
                 {"paper_out", img.status.paper_out},
                 {"journal_near_full", img.status.journal_near_full}};
  const Counters& c = img.counters;
  j["counters"] = {{"daily_collected", Money(c.daily_collected)},
                   {"daily_not_collected", Money(c.daily_not_collected)},
                   {"daily_bank_transfer", Money(c.daily_bank_transfer)},
                   {"daily_voids", Money(c.daily_voids)},
                   {"daily_returns", Money(c.daily_returns)},
                   {"daily_discounts", Money(c.daily_discounts)},
                   {"daily_surcharges", Money(c.daily_surcharges)},
                   {"fiscal_receipts", c.fiscal_receipts},
                   {"non_fiscal_receipts", c.non_fiscal_receipts},
                   {"fiscal_memory_reports", c.fiscal_memory_reports},
                   {"closures", c.closures},
                   {"grand_total", Money(c.grand_total)},
                   {"invoices_and_receipts", c.invoices_and_receipts},
                   {"invoices_and_receipts_total", Money(c.invoices_and_receipts_total)},
                   {"resets", c.resets}};
  j["document_number"] = img.document_number;

  json vats = json::array();
  for (const auto& [n, v] : img.vat_rates.records)
    vats.push_back({{"number", n}, {"description", Text(v.description)}, {"rate", Money(v.rate)}, {"total", Money(v.total)}});
  j["vat_rates"] = {{"size", img.vat_rates.size}, {"records", vats}};

  json depts = json::array();
  for (const auto& [n, d] : img.departments.records)
    depts.push_back({{"number", n},
                     {"description", Text(d.description)},
                     {"prices", PricesJson(d.prices)},
                     {"vat_code", d.vat_code},
                     {"group", d.group},
                     {"quantity", Quantity(d.totals.quantity)},
                     {"amount", Money(d.totals.amount)}});
  j["departments"] = {{"size", img.departments.size}, {"records", depts}};

  json plus = json::array();
  for (const auto& [n, p] : img.plus.records)
    plus.push_back({{"number", n},
                    {"description", Text(p.description)},
                    {"prices", PricesJson(p.prices)},
                    {"vat_code", p.vat_code},
                    {"department", p.department},
                    {"quantity", Quantity(p.totals.quantity)},
                    {"amount", Money(p.totals.amount)}});
  j["plus"] = {{"size", img.plus.size}, {"records", plus}};

  json pays = json::array();
  for (const auto& [n, p] : img.payments.records) {
    json entries = json::array();
    for (const auto& e : p.entries) {
      json eo = {{"count", e.count}, {"amount", Money(e.amount)}};
      if (!e.description.empty()) eo["description"] = Text(e.description);
      entries.push_back(eo);
    }
    pays.push_back({{"number", n}, {"description", Text(p.description)}, {"kind", KindText(p.kind)}, {"entries", entries}});
  }
  j["payments"] = {{"size", img.payments.size}, {"records", pays}};

  json arts = json::array();
  for (const auto& a : img.articles.records)
    arts.push_back({{"barcode", a.barcode},
                    {"barcode_type", a.barcode_type},
                    {"description", Text(a.description)},
                    {"department", a.department},
                    {"prices", PricesJson(a.prices)},
                    {"single_item", a.single_item},
                    {"quantity", Quantity(a.totals.quantity)},
                    {"amount", Money(a.totals.amount)}});
  j["articles"] = {{"size", img.articles.size}, {"records", arts}};

  json journal = json::array();
  for (const auto& d : img.journal) {
    json lines = json::array();
    for (const auto& l : d.lines) lines.push_back(Text(l));
    journal.push_back({{"date", DateText(d.date)},
                       {"closure", d.closure},
                       {"number", d.number},
                       {"kind", DocKindName(d.kind)},
                       {"lines", lines}});
  }
  j["journal"] = journal;

  j["presets"] = {{"flags", PresetJson(img.presets.flags)},
                  {"numeric", PresetJson(img.presets.numeric)},
                  {"totalizers", PresetJson(img.presets.totalizers)},
                  {"descriptors", PresetJson(img.presets.descriptors)},
                  {"dates", PresetJson(img.presets.dates)}};
  json kb = {{"type", img.keyboard.type}};
  for (int page = 0; page < 2; ++page) {
    json keys = json::array();
    for (const auto& k : img.keyboard.pages[page]) keys.push_back(Text(k));
    kb["page" + std::to_string(page + 1)] = keys;
  }
  j["keyboard"] = kb;
  j["display"] = json::array({Text(img.display[0]), Text(img.display[1])});
  j["multiple_receipt"] = img.multiple_receipt;
  if (!img.once.clients.empty()) {
    json clients = json::array();
    for (const kit::OnceClient& c : img.once.clients) {
      json reqs = json::array();
      for (const kit::OnceEntry& e : c.entries) {
        json r = {{"id", e.id}, {"executed", e.executed}};
        if (e.tag != 0) {
          char tag[17];
          std::snprintf(tag, sizeof tag, "%016llX", static_cast<unsigned long long>(e.tag));
          r["tag"] = tag;
        }
        if (e.executed) r["answer"] = HexText(e.answer);
        reqs.push_back(std::move(r));
      }
      char identity[17];
      std::snprintf(identity, sizeof identity, "%016llX", static_cast<unsigned long long>(c.identity));
      clients.push_back({{"identity", identity}, {"highest", c.highest}, {"requests", std::move(reqs)}});
    }
    j["link_clients"] = std::move(clients);
  }
  return j.dump(2) + "\n";
}

bool SaveImage(const RegisterImage& image, const std::string& path, std::string* error) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = tmp + ": cannot be written";
      return false;
    }
    out << ImageToJson(image);
    out.close();
    if (!out) {
      *error = tmp + ": cannot be written";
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
