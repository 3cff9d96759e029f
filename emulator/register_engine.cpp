#include "emulator/register_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/regional.h"

namespace zuv::emulator {

using kit::AsText;
using kit::Int;
using kit::IntAt;
using kit::Items;
using kit::Op;
using kit::Text;

namespace {

constexpr std::int64_t kMaxAmount = 100000000000;  // cents: one billion euros per value
constexpr std::int64_t kMaxQuantity = 99999999;    // thousandths: 99999,999 units
constexpr std::size_t kMaxDescription = 24;

std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::optional<std::int64_t> ParseInt(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty() || t.size() > 12) return std::nullopt;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return t[0] == '-' ? -v : v;
}

// A number scaled to an integer (cents: 100, thousandths: 1000), read the Italian way.
std::optional<std::int64_t> ParseScaled(std::string_view text, int scale, std::int64_t max) {
  auto v = regional::Parse(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  double scaled = *v * scale;
  if (std::fabs(scaled) > static_cast<double>(max)) return std::nullopt;
  return std::llround(scaled);
}

std::optional<std::int64_t> ParseMoney(std::string_view text) { return ParseScaled(text, 100, kMaxAmount); }

// An item as an integer: an integer item, or a text holding one.
std::optional<std::int64_t> ArgInt(const Items& items, std::size_t i) {
  if (auto n = IntAt(items, i)) return n;
  if (i < items.size()) return ParseInt(AsText(items, i));
  return std::nullopt;
}

std::string Scaled(std::int64_t v, int decimals) {
  const std::int64_t unit = decimals == 3 ? 1000 : 100;
  std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu,%0*llu", v < 0 ? "-" : "", static_cast<unsigned long long>(a / unit), decimals,
                static_cast<unsigned long long>(a % unit));
  return buf;
}

std::string Pad(const std::string& left, const std::string& right, std::size_t width = 32) {
  std::size_t room = right.size() + 1 < width ? width - right.size() - 1 : 0;
  std::string l = left.substr(0, room);
  std::size_t spaces = width > l.size() + right.size() ? width - l.size() - right.size() : 1;
  return l + std::string(spaces, ' ') + right;
}

std::string Digits(long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  return buf;
}

bool ValidDate(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool ValidDate(std::int64_t yyyymmdd) {
  return ValidDate(static_cast<int>(yyyymmdd / 10000), static_cast<int>(yyyymmdd / 100 % 100),
                   static_cast<int>(yyyymmdd % 100));
}

std::vector<std::string> Code(int c) { return {std::to_string(c)}; }

bool IsFiscal(DocKind k) { return k == DocKind::kFiscal || k == DocKind::kInvoice; }

}  // namespace

std::string AmountText(std::int64_t cents) { return Scaled(cents, 2); }
std::string QuantityText(std::int64_t milli) { return Scaled(milli, 3); }

std::int64_t RegisterEngine::Receipt::Total() const {
  std::int64_t t = 0;
  for (const auto& l : lines) t += l.amount;
  return t;
}
std::int64_t RegisterEngine::Receipt::Paid() const {
  std::int64_t t = 0;
  for (const auto& p : payments) t += p.amount;
  return t;
}

RegisterEngine::RegisterEngine(RegisterImage image, EngineOptions options, const platform::Clock& clock)
    : img_(std::move(image)), options_(options), clock_(clock) {}

int RegisterEngine::Today() const {
  if (img_.date) return *img_.date;
  auto now = clock_.Now();
  return now.year * 10000 + now.month * 100 + now.day;
}

bool RegisterEngine::IsSlow(std::string_view request) {
  auto m = kit::DecodeMessage(request);
  if (!m) return false;
  switch (static_cast<Op>(m->head)) {
    case Op::kFiscalClosure:
    case Op::kFiscalClosureEnd: return true;
    case Op::kAppFrame: {
      std::string frame = AsText(m->items, 0);
      return frame.rfind("$1070", 0) == 0 || frame.rfind("$1080", 0) == 0;
    }
    default: return false;
  }
}

std::string RegisterEngine::Execute(std::string_view request) {
  auto m = kit::DecodeMessage(request);
  Items answer = m ? Execute(static_cast<Op>(m->head), m->items) : Items{Int(code::kMalformed)};
  return kit::EncodeAnswer(answer);
}

Items RegisterEngine::Execute(Op op, const Items& args) {
  if (auto fault = TableFault(options_.table_faults, op, args)) return {Int(*fault)};
  switch (op) {
    case Op::kAttach: {
      auto c = ArgInt(args, 0);
      if (!c || *c < 1 || *c > 3) return {Int(code::kMalformed)};
      return {Int(options_.refuse_attach ? code::kAttachRefused : code::kDone)};
    }
    case Op::kDetach: return {Int(code::kDone)};
    case Op::kSerialNumber: return {Int(code::kDone), Text(img_.serial_number)};
    case Op::kFiscalCounter: {
      auto id = ArgInt(args, 0);
      if (!id) return {Int(code::kMalformed)};
      return FiscalCounter(*id);
    }
    case Op::kFiscalClosure:
      if (receipt_) return {Int(code::kWrongState)};
      closure_started_ = true;
      return {Int(code::kDone)};
    case Op::kFiscalClosureEnd:
      if (!closure_started_) return {Int(code::kWrongState)};
      closure_started_ = false;
      return {Int(CloseDay())};
    case Op::kJournalStatus: {
      std::string text = "DGFE " + Digits(static_cast<long long>(img_.journal.size()), 5) + " DOC";
      if (img_.status.journal_near_full) text += " QUASI PIENO";
      return {Int(code::kDone), Text(text)};
    }
    case Op::kJournalRequest: return JournalRequest(args);
    case Op::kJournalNext: return JournalNext();
    case Op::kJournalAbort:
      transfer_.reset();
      return {Int(code::kDone)};
    case Op::kDbRequest: return DbRequest(args);
    case Op::kDbTableInfo: {
      auto t = ArgInt(args, 0);
      if (!t) return {Int(code::kMalformed)};
      switch (static_cast<kit::Table>(*t)) {
        case kit::Table::kDepartments:
          return {Int(0), Int(img_.departments.size), Int(static_cast<std::int64_t>(img_.departments.records.size()))};
        case kit::Table::kPlus:
          return {Int(0), Int(img_.plus.size), Int(static_cast<std::int64_t>(img_.plus.records.size()))};
        case kit::Table::kArticles:
          return {Int(0), Int(img_.articles.size), Int(static_cast<std::int64_t>(img_.articles.records.size()))};
        case kit::Table::kVatRates:
          return {Int(0), Int(img_.vat_rates.size), Int(static_cast<std::int64_t>(img_.vat_rates.records.size()))};
        case kit::Table::kPayments:
          return {Int(0), Int(img_.payments.size), Int(static_cast<std::int64_t>(img_.payments.records.size()))};
      }
      return {Int(code::kUnknown)};
    }
    case Op::kDbClearTotals: {
      auto t = ArgInt(args, 0);
      auto kind = ArgInt(args, 1);
      if (!t || !kind) return {Int(code::kMalformed)};
      if (*kind != 2) return {Int(code::kUnknown)};
      switch (static_cast<kit::Table>(*t)) {
        case kit::Table::kDepartments:
          for (auto& [n, d] : img_.departments.records) d.totals = {};
          break;
        case kit::Table::kPlus:
          for (auto& [n, p] : img_.plus.records) p.totals = {};
          break;
        case kit::Table::kArticles:
          for (auto& a : img_.articles.records) a.totals = {};
          break;
        default: return {Int(code::kUnknown)};
      }
      return {Int(code::kDone)};
    }
    case Op::kDbRequest2: {
      auto t = ArgInt(args, 0);
      if (!t) return {Int(code::kMalformed)};
      if (static_cast<kit::Table>(*t) != kit::Table::kArticles) return {Int(code::kUnknown)};
      img_.articles.records.clear();
      article_cursor_ = 0;
      return {Int(code::kDone)};
    }
    case Op::kDisplayText: {
      auto row = ArgInt(args, 0);
      if (!row || *row < 1 || *row > 2 || args.size() < 2) return {Int(code::kMalformed)};
      img_.display[static_cast<std::size_t>(*row - 1)] = AsText(args, 1).substr(0, 16);
      return {Int(code::kDone)};
    }
    case Op::kAppFrame: return {Int(code::kDone), Text(ExecuteAppFrame(AsText(args, 0)))};
  }
  return {Int(code::kUnknown)};
}

Items RegisterEngine::FiscalCounter(std::int64_t id) const {
  const Counters& c = img_.counters;
  auto amount = [](std::int64_t v) { return Items{Int(code::kDone), Text(AmountText(v))}; };
  auto count = [](std::int64_t v) { return Items{Int(code::kDone), Text(std::to_string(v))}; };
  switch (id) {
    case 20: return amount(c.daily_collected);
    case 21: return amount(c.daily_not_collected);
    case 22: return amount(c.daily_bank_transfer);
    case 24: return amount(c.daily_voids);
    case 26: return amount(c.daily_discounts);
    case 28: return amount(c.daily_surcharges);
    case 30: return count(c.fiscal_receipts);
    case 31: return count(c.non_fiscal_receipts);
    case 32: return count(c.fiscal_memory_reports);
    case 33: return amount(c.daily_returns);
    case 40: return count(c.closures);
    case 42: return amount(c.grand_total);
    case 43: return count(c.invoices_and_receipts);
    case 44: return amount(c.invoices_and_receipts_total);
    case 45: return count(c.resets);
    default: return {Int(code::kNotFound)};
  }
}

std::vector<std::string> RegisterEngine::TotalsReport(const char* title) const {
  const Counters& c = img_.counters;
  std::vector<std::string> lines = {title,
                                    Pad("TOT. RISCOSSO", AmountText(c.daily_collected)),
                                    Pad("TOT. NON RISCOSSO", AmountText(c.daily_not_collected)),
                                    Pad("TOT. BONIFICO", AmountText(c.daily_bank_transfer)),
                                    Pad("TOT. STORNI", AmountText(c.daily_voids)),
                                    Pad("TOT. RESI", AmountText(c.daily_returns)),
                                    Pad("TOT. SCONTI", AmountText(c.daily_discounts)),
                                    Pad("TOT. MAGGIORAZIONI", AmountText(c.daily_surcharges)),
                                    Pad("SCONTRINI FISCALI", std::to_string(c.fiscal_receipts)),
                                    Pad("SCONTRINI NON FISCALI", std::to_string(c.non_fiscal_receipts)),
                                    Pad("GRAN TOTALE", AmountText(c.grand_total))};
  return lines;
}

void RegisterEngine::AddDocument(DocKind kind, std::vector<std::string> lines) {
  JournalDoc d;
  d.date = Today();
  d.closure = static_cast<int>(img_.counters.closures + 1);
  d.number = ++img_.document_number;
  d.kind = kind;
  auto now = clock_.Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d  DOC. %04d", d.date % 100, d.date / 100 % 100,
                d.date / 10000, now.hour, now.minute, d.number % 10000);
  lines.push_back(stamp);
  lines.push_back("Z " + Digits(d.closure, 4) + "  MATR. " + img_.serial_number);
  d.lines = std::move(lines);
  img_.journal.push_back(std::move(d));
}

int RegisterEngine::CloseDay() {
  if (receipt_) return code::kWrongState;
  AddDocument(DocKind::kZReport, TotalsReport("CHIUSURA GIORNALIERA"));
  Counters& c = img_.counters;
  c.closures += 1;
  c.daily_collected = c.daily_not_collected = c.daily_bank_transfer = 0;
  c.daily_voids = c.daily_returns = c.daily_discounts = c.daily_surcharges = 0;
  c.fiscal_receipts = c.non_fiscal_receipts = 0;
  c.invoices_and_receipts = c.invoices_and_receipts_total = 0;
  img_.document_number = 0;
  img_.status.closure_required = false;
  return code::kDone;
}

// ---- Journal ------------------------------------------------------------------------------

Items RegisterEngine::JournalRequest(const Items& args) {
  auto date_from = ArgInt(args, 0), num_from = ArgInt(args, 1), date_to = ArgInt(args, 2), num_to = ArgInt(args, 3),
       pass = ArgInt(args, 4), rec_from = ArgInt(args, 5), rec_to = ArgInt(args, 6);
  if (!date_from || !num_from || !date_to || !num_to || !pass || !rec_from || !rec_to) return {Int(code::kMalformed)};
  if (!ValidDate(*date_from) || !ValidDate(*date_to) || (*pass != 1 && *pass != 2)) return {Int(code::kMalformed)};
  // Pass 1 delivers the fiscal documents, pass 2 everything else (non-fiscal documents and
  // reports). Number bounds the Z period, receipt the document number within it.
  std::deque<std::string> lines;
  for (const auto& d : img_.journal) {
    if (d.date < *date_from || d.date > *date_to) continue;
    if (d.closure < *num_from || d.closure > *num_to) continue;
    if (d.number < *rec_from || d.number > *rec_to) continue;
    if ((*pass == 1) != IsFiscal(d.kind)) continue;
    lines.insert(lines.end(), d.lines.begin(), d.lines.end());
  }
  transfer_ = std::move(lines);
  return {Int(code::kDone)};
}

Items RegisterEngine::JournalNext() {
  if (!transfer_) return {Int(code::kWrongState)};
  Items out{Int(code::kDone), Int(1)};
  std::size_t bytes = 0;
  while (!transfer_->empty() && (bytes == 0 || bytes + transfer_->front().size() + 2 <= options_.journal_chunk)) {
    bytes += transfer_->front().size() + 2;
    out.push_back(Text(std::move(transfer_->front())));
    transfer_->pop_front();
  }
  if (transfer_->empty()) {
    out[1] = Int(0);  // the last chunk: the transfer is complete
    transfer_.reset();
  }
  return out;
}

// ---- Database -----------------------------------------------------------------------------

Items RegisterEngine::DbRequest(const Items& args) {
  auto table = ArgInt(args, 0);
  if (!table) return {Int(code::kMalformed)};
  Items record(args.begin() + 1, args.end());
  switch (static_cast<kit::Table>(*table)) {
    case kit::Table::kDepartments: return DepartmentRequest(record);
    case kit::Table::kPlus: return PluRequest(record);
    case kit::Table::kArticles: return ArticleRequest(record);
    case kit::Table::kVatRates: return VatRequest(record);
    case kit::Table::kPayments: return PaymentRequest(record);
  }
  return {Int(code::kUnknown)};
}

namespace {

// A price field of a write: empty keeps `keep`; otherwise a non-negative amount.
bool PriceField(const Items& r, std::size_t i, std::int64_t* price) {
  std::string t = Trim(AsText(r, i));
  if (t.empty()) return true;
  auto v = ParseMoney(t);
  if (!v || *v < 0) return false;
  *price = *v;
  return true;
}

// A small number field of a write: empty keeps the value; otherwise lo..hi.
bool NumberField(const Items& r, std::size_t i, int lo, int hi, int* value) {
  std::string t = Trim(AsText(r, i));
  if (t.empty()) return true;
  auto v = ParseInt(t);
  if (!v || *v < lo || *v > hi) return false;
  *value = static_cast<int>(*v);
  return true;
}

bool DescriptionField(const Items& r, std::size_t i, std::string* out) {
  std::string d = AsText(r, i);
  if (d.size() > kMaxDescription) return false;
  *out = d;
  return true;
}

}  // namespace

Items RegisterEngine::DepartmentRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc == 3213) {  // read: fc, word, number, part, final word
    auto n = ArgInt(r, 2), part = ArgInt(r, 3);
    if (!n || !part) return {Int(code::kMalformed)};
    auto it = img_.departments.records.find(static_cast<int>(*n));
    if (*n < 1 || *n > img_.departments.size || it == img_.departments.records.end()) return {Int(code::kNotFound)};
    const Department& d = it->second;
    if (*part == 1)
      return {Int(0), Text(d.description), Text(AmountText(d.prices[0])), Text(AmountText(d.prices[1])),
              Text(AmountText(d.prices[2])), Int(d.vat_code), Int(d.group)};
    if (*part == 2) return {Int(0), Text(AmountText(d.totals.amount)), Text(QuantityText(d.totals.quantity))};
    return {Int(code::kMalformed)};
  }
  if (*fc == 3220) {  // write: fc, number, description, p1, p2, p3, vat, group, "29", a1, a2, f1, f2
    auto n = ArgInt(r, 1);
    if (!n) return {Int(code::kMalformed)};
    if (*n < 1 || *n > img_.departments.size) return {Int(code::kOutOfRange)};
    Department d = img_.departments.records.count(static_cast<int>(*n)) ? img_.departments.records[static_cast<int>(*n)]
                                                                        : Department{};
    if (!DescriptionField(r, 2, &d.description) || !PriceField(r, 3, &d.prices[0]) ||
        !PriceField(r, 4, &d.prices[1]) || !PriceField(r, 5, &d.prices[2]) ||
        !NumberField(r, 6, 0, img_.vat_rates.size, &d.vat_code) || !NumberField(r, 7, 0, 99, &d.group))
      return {Int(code::kOutOfRange)};
    img_.departments.records[static_cast<int>(*n)] = d;
    return {Int(code::kDone)};
  }
  return {Int(code::kUnknown)};
}

Items RegisterEngine::PluRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc == 3013) {  // read: fc, word, number, part, final word
    auto n = ArgInt(r, 2), part = ArgInt(r, 3);
    if (!n || !part) return {Int(code::kMalformed)};
    auto it = img_.plus.records.find(static_cast<int>(*n));
    if (*n < 1 || *n > img_.plus.size || it == img_.plus.records.end()) return {Int(code::kNotFound)};
    const Plu& p = it->second;
    if (*part == 1)
      return {Int(0), Text(p.description), Text(AmountText(p.prices[0])), Text(AmountText(p.prices[1])),
              Text(AmountText(p.prices[2])), Int(p.vat_code), Int(p.department)};
    if (*part == 2) return {Int(0), Text(AmountText(p.totals.amount)), Text(QuantityText(p.totals.quantity))};
    return {Int(code::kMalformed)};
  }
  if (*fc == 3020) {  // write: fc, number, description, p1, p2, p3, vat, a1, a2, f1, f2
    auto n = ArgInt(r, 1);
    if (!n) return {Int(code::kMalformed)};
    if (*n < 1 || *n > img_.plus.size) return {Int(code::kOutOfRange)};
    Plu p = img_.plus.records.count(static_cast<int>(*n)) ? img_.plus.records[static_cast<int>(*n)] : Plu{};
    if (!DescriptionField(r, 2, &p.description) || !PriceField(r, 3, &p.prices[0]) || !PriceField(r, 4, &p.prices[1]) ||
        !PriceField(r, 5, &p.prices[2]) || !NumberField(r, 6, 0, img_.vat_rates.size, &p.vat_code))
      return {Int(code::kOutOfRange)};
    img_.plus.records[static_cast<int>(*n)] = p;
    return {Int(code::kDone)};
  }
  return {Int(code::kUnknown)};
}

// Article records: fc, word, key, then eleven texts (description, price 1, price 2, department,
// amount 1, amount 2, price 3, single item, three spare), then two final words.
Items RegisterEngine::ArticleRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc == 3113) {
    auto word = ArgInt(r, 1);
    if (!word) return {Int(code::kMalformed)};
    if (*word == 1) {  // position at the start of the table
      article_cursor_ = 0;
      return {Int(code::kDone)};
    }
    if (article_cursor_ >= img_.articles.records.size()) return {Int(code::kNotFound)};
    const Article& a = img_.articles.records[article_cursor_++];
    return {Int(0),
            Text(AmountText(a.totals.amount)),
            Text(QuantityText(a.totals.quantity)),
            Text(a.description + ";" + a.barcode),
            Text(a.barcode),
            Int(a.barcode_type),
            Text(a.description),
            Int(a.department),
            Text(AmountText(a.prices[0])),
            Text(AmountText(a.prices[1])),
            Text(AmountText(a.prices[2])),
            Int(a.single_item)};
  }
  if (*fc == 3112 || *fc == 3120) {
    if (options_.alternate_54_55) {
      int c = next_write_54_ ? code::kArticleExists : code::kArticleMissing;
      next_write_54_ = !next_write_54_;
      return {Int(c)};
    }
    auto type = ArgInt(r, 1);
    std::string barcode = Trim(AsText(r, 2));
    if (!type || *type < 0 || *type > 99 || barcode.empty() || barcode.size() > 13 ||
        barcode.find_first_not_of("0123456789") != std::string::npos)
      return {Int(code::kOutOfRange)};
    auto& recs = img_.articles.records;
    auto it = std::find_if(recs.begin(), recs.end(), [&](const Article& a) { return a.barcode == barcode; });
    if (*fc == 3112 && it != recs.end()) return {Int(code::kArticleExists)};
    if (*fc == 3120 && it == recs.end()) return {Int(code::kArticleMissing)};
    if (*fc == 3112 && static_cast<int>(recs.size()) >= img_.articles.size) return {Int(code::kOutOfRange)};
    Article a = it != recs.end() ? *it : Article{};
    a.barcode = barcode;
    a.barcode_type = static_cast<int>(*type);
    if (!DescriptionField(r, 3, &a.description) || !PriceField(r, 4, &a.prices[0]) || !PriceField(r, 5, &a.prices[1]) ||
        !NumberField(r, 6, 0, img_.departments.size, &a.department) || !PriceField(r, 9, &a.prices[2]) ||
        !NumberField(r, 10, 0, 1, &a.single_item))
      return {Int(code::kOutOfRange)};
    if (it != recs.end()) {
      *it = a;
    } else {
      recs.push_back(a);
    }
    return {Int(code::kDone)};
  }
  return {Int(code::kUnknown)};
}

Items RegisterEngine::VatRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc != 3413) return {Int(code::kUnknown)};
  auto n = ArgInt(r, 2), part = ArgInt(r, 3);
  if (!n || !part) return {Int(code::kMalformed)};
  auto it = img_.vat_rates.records.find(static_cast<int>(*n));
  if (*n < 1 || *n > img_.vat_rates.size || it == img_.vat_rates.records.end()) return {Int(code::kNotFound)};
  if (*part == 1) return {Int(0), Text(it->second.description), Text(AmountText(it->second.rate))};
  if (*part == 2) return {Int(0), Text(AmountText(it->second.total))};
  return {Int(code::kMalformed)};
}

Items RegisterEngine::PaymentRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc != 3313) return {Int(code::kUnknown)};
  auto s = ArgInt(r, 1), k = ArgInt(r, 2), part = ArgInt(r, 3);
  if (!s || !k || !part) return {Int(code::kMalformed)};
  auto it = img_.payments.records.find(static_cast<int>(*k));
  if (*k < 1 || *k > img_.payments.size || it == img_.payments.records.end() || *s < 1 || *s > 8)
    return {Int(code::kNotFound)};
  const PaymentEntry& e = it->second.entries[static_cast<std::size_t>(*s - 1)];
  if (*part == 1) return {Int(0), Text(e.description.empty() ? it->second.description : e.description)};
  if (*part == 2) return {Int(0), Text(std::to_string(e.count)), Text(AmountText(e.amount))};
  return {Int(code::kMalformed)};
}

// ---- Application commands -----------------------------------------------------------------

std::string RegisterEngine::ExecuteAppFrame(std::string_view frame) {
  int command = 0;
  auto req = ParseAppRequest(frame, &command);
  std::vector<std::string> fields = req ? App(*req) : Code(code::kMalformed);
  last_command_ = command;
  last_command_code_ = static_cast<int>(ParseInt(fields[0]).value_or(0));
  return EncodeAppFields(fields);
}

std::string RegisterEngine::InfoA() const {
  if (img_.status.paper_out) return "02";
  return receipt_ ? "01" : "00";
}

std::string RegisterEngine::InfoB() const { return img_.status.closure_required ? "42" : "00"; }

std::string RegisterEngine::InfoC() const {
  const std::string& k = img_.key_position;
  char key = k == "OFF" ? '0' : k == "REG" ? '1' : k == "X" ? '2' : k == "Z" ? '3' : '4';
  std::string c(8, '0');
  c[0] = key;
  c[1] = receipt_ ? '1' : '0';
  c[3] = img_.status.fiscal_memory_near_full ? '1' : '0';
  c[4] = img_.status.paper_out ? '1' : img_.status.paper_near_end ? '2' : '0';
  c[5] = img_.status.journal_near_full ? '2' : '0';
  c[6] = img_.multiple_receipt ? '1' : '0';
  return c;
}

std::vector<std::string> RegisterEngine::App(const AppRequest& req) {
  if (req.command < 1000 || req.command > 1099) return Code(code::kUnknown);
  if (img_.key_position != "REG") return Code(code::kWrongKey);
  const bool prints = (req.command >= 1020 && req.command <= 1035 && req.command != 1033) || req.command == 1070 ||
                      req.command == 1080;
  if (prints && img_.status.paper_out) return Code(code::kPaperOut);

  switch (req.command) {
    case 1000: {
      int value = img_.status.paper_out ? 2 : receipt_ ? 1 : img_.status.closure_required ? 3 : 0;
      return {"0", std::to_string(value), InfoC()};
    }
    case 1002:
      if (req.field(1) == "1") return {"0", "1", img_.model};
      if (req.field(1) == "2") return {"0", img_.application_version};
      return Code(code::kMalformed);
    case 1010: return {"0", std::to_string(req.field(1).size())};
    case 1011: {
      const std::string& hex = req.field(1);
      if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return Code(code::kMalformed);
      return {"0", std::to_string(hex.size() / 2)};
    }
    case 1020: {
      if (receipt_) return Code(code::kWrongState);
      if (img_.status.closure_required) return Code(code::kClosureRequired);
      auto type = ParseInt(req.field(1));
      if (!type) return Code(code::kMalformed);
      Receipt r;
      if (*type == 0 || *type == 1) {
        r.kind = DocKind::kFiscal;
      } else if (*type == 2) {
        r.kind = DocKind::kNonFiscal;
      } else if (*type == 3) {
        r.kind = DocKind::kInvoice;
      } else {
        return Code(code::kMalformed);
      }
      receipt_ = r;
      return Code(code::kDone);
    }
    case 1021: return AppSale(req, Line::kSale);
    case 1022: return AppSale(req, Line::kVoid);
    case 1023: return AppSale(req, Line::kReturn);
    case 1024: return AppSale(req, Line::kReturnVoid);
    case 1025: return AppDiscount(req, false);
    case 1026: return AppDiscount(req, true);
    case 1027: {
      auto type = ParseInt(req.field(1));
      if (!type || (*type != 1 && *type != 2)) return Code(code::kMalformed);
      if (!receipt_ || !receipt_->payments.empty()) return Code(code::kWrongState);
      if (receipt_->lines.empty()) return Code(code::kNothingToVoid);
      if (*type == 1) {
        img_.counters.daily_voids += std::llabs(receipt_->lines.back().amount);
        receipt_->lines.pop_back();
      } else {
        img_.counters.daily_voids += std::llabs(receipt_->Total());
        receipt_.reset();  // the whole document is cancelled
      }
      return Code(code::kDone);
    }
    case 1028:
      if (!receipt_) return Code(code::kWrongState);
      return {"0", AmountText(receipt_->Total() - receipt_->Paid())};
    case 1029: return Code(code::kDone);
    case 1030: return AppPayment(req, false);
    case 1031: return AppPayment(req, true);
    case 1032: {
      std::string cf = Trim(req.field(1));
      if (cf.size() != 11 && cf.size() != 16) return Code(code::kMalformed);
      if (!receipt_) return Code(code::kWrongState);
      receipt_->fiscal_code = cf;
      return Code(code::kDone);
    }
    case 1033: return {"0", InfoA(), InfoB(), InfoC()};
    case 1034: {
      const std::string& on = req.field(1);
      if (on != "0" && on != "1") return Code(code::kMalformed);
      img_.multiple_receipt = on == "1";
      return Code(code::kDone);
    }
    case 1035: {
      auto id = ParseInt(req.field(1));
      if (!id || *id < 1 || *id > 99) return Code(code::kMalformed);
      operator_ = static_cast<int>(*id);
      return Code(code::kDone);
    }
    case 1070:
      if (receipt_) return Code(code::kWrongState);
      if (req.field(1).empty()) return Code(code::kMalformed);
      AddDocument(DocKind::kXReport, TotalsReport("LETTURA GIORNALIERA"));
      return Code(code::kDone);
    case 1080: return Code(CloseDay());
    case 1081:
      if (receipt_) return Code(code::kWrongState);
      return Code(code::kDone);
    case 1086: return {"0", std::to_string(last_command_) + "," + std::to_string(last_command_code_)};
    case 1090: return AppPreset(req);
    case 1091: return AppKeyboard(req);
    case 1099:
      img_.status.paper_out = false;
      return Code(code::kDone);
    default: return Code(code::kUnknown);
  }
}

std::vector<std::string> RegisterEngine::AppSale(const AppRequest& req, Line::Kind kind) {
  if (img_.status.closure_required) return Code(code::kClosureRequired);
  if (receipt_ && !receipt_->payments.empty()) return Code(code::kWrongState);
  auto item_kind = ParseInt(req.field(1));
  std::string key = Trim(req.field(3));
  if (!item_kind || key.empty()) return Code(code::kMalformed);
  int level = 1;
  if (!req.field(4).empty()) {
    auto l = ParseInt(req.field(4));
    if (!l || *l < 1 || *l > 3) return Code(code::kMalformed);
    level = static_cast<int>(*l);
  }

  Line line;
  line.kind = kind;
  line.item_kind = static_cast<int>(*item_kind);
  line.key = key;
  std::int64_t price = 0;
  if (*item_kind == 1 || *item_kind == 2) {
    auto n = ParseInt(key);
    if (!n) return Code(code::kMalformed);
    if (*n < 1 || *n > 99999) return Code(code::kNotFound);
    line.key = std::to_string(*n);
    if (*item_kind == 1) {
      auto it = img_.departments.records.find(static_cast<int>(*n));
      if (it == img_.departments.records.end()) return Code(code::kNotFound);
      line.department = it->first;
      line.vat_code = it->second.vat_code;
      line.description = it->second.description;
      price = it->second.prices[static_cast<std::size_t>(level - 1)];
    } else {
      auto it = img_.plus.records.find(static_cast<int>(*n));
      if (it == img_.plus.records.end()) return Code(code::kNotFound);
      line.department = it->second.department;
      line.vat_code = it->second.vat_code;
      line.description = it->second.description;
      price = it->second.prices[static_cast<std::size_t>(level - 1)];
    }
  } else if (*item_kind == 3) {
    auto it = std::find_if(img_.articles.records.begin(), img_.articles.records.end(),
                           [&](const Article& a) { return a.barcode == key; });
    if (it == img_.articles.records.end()) return Code(code::kNotFound);
    line.department = it->department;
    auto d = img_.departments.records.find(it->department);
    line.vat_code = d != img_.departments.records.end() ? d->second.vat_code : 0;
    line.description = it->description;
    price = it->prices[static_cast<std::size_t>(level - 1)];
  } else {
    return Code(code::kMalformed);
  }
  if (!Trim(req.field(6)).empty()) line.description = Trim(req.field(6)).substr(0, kMaxDescription);
  if (!Trim(req.field(7)).empty()) {
    auto v = ParseScaled(req.field(7), 100, 999999999);
    if (!v || *v <= 0) return Code(code::kBadAmount);
    price = *v;
  }
  if (price <= 0) return Code(code::kBadAmount);
  line.quantity = 1000;
  if (!Trim(req.field(8)).empty()) {
    auto q = ParseScaled(req.field(8), 1000, kMaxQuantity);
    if (!q || *q <= 0) return Code(code::kBadAmount);
    line.quantity = *q;
  }
  const std::int64_t value = (price * line.quantity + 500) / 1000;

  if (kind == Line::kSale || kind == Line::kReturnVoid) {
    if (kind == Line::kReturnVoid) {
      // Undo a return of the same item and value in this document.
      if (!receipt_) return Code(code::kNothingToVoid);
      auto& ls = receipt_->lines;
      auto it = std::find_if(ls.rbegin(), ls.rend(), [&](const Line& l) {
        return l.kind == Line::kReturn && l.item_kind == line.item_kind && l.key == line.key && l.amount == -value;
      });
      if (it == ls.rend()) return Code(code::kNothingToVoid);
      img_.counters.daily_returns -= value;
    }
    line.amount = value;
  } else {
    if (kind == Line::kVoid) {
      if (!receipt_) return Code(code::kNothingToVoid);
      std::int64_t sold = 0;
      for (const auto& l : receipt_->lines)
        if (l.item_kind == line.item_kind && l.key == line.key && (l.kind == Line::kSale || l.kind == Line::kVoid))
          sold += l.amount;
      if (sold < value) return Code(code::kNothingToVoid);
      img_.counters.daily_voids += value;
    } else {  // return of goods
      img_.counters.daily_returns += value;
    }
    line.amount = -value;
  }
  if (!receipt_) receipt_ = Receipt{};
  receipt_->lines.push_back(line);
  return Code(code::kDone);
}

std::vector<std::string> RegisterEngine::AppDiscount(const AppRequest& req, bool is_void) {
  if (!receipt_ || !receipt_->payments.empty()) return Code(code::kWrongState);
  auto type = ParseInt(req.field(1));
  if (!type || *type < 1 || *type > 4) return Code(code::kMalformed);
  const bool discount = *type == 1 || *type == 3;
  std::int64_t value;
  if (*type <= 2) {
    auto v = ParseMoney(req.field(4));
    if (!v || *v <= 0) return Code(code::kBadAmount);
    value = *v;
  } else {  // percent of the subtotal
    auto pct = ParseScaled(req.field(4), 100, 10000);
    if (!pct || *pct <= 0) return Code(code::kBadAmount);
    value = (receipt_->Total() * *pct + 5000) / 10000;
  }
  const Line::Kind kind = discount ? Line::kDiscount : Line::kSurcharge;
  const std::int64_t amount = discount ? -value : value;
  if (is_void) {
    auto& ls = receipt_->lines;
    auto it = std::find_if(ls.rbegin(), ls.rend(), [&](const Line& l) { return l.kind == kind && l.amount == amount; });
    if (it == ls.rend()) return Code(code::kNothingToVoid);
    ls.erase(std::next(it).base());
    (discount ? img_.counters.daily_discounts : img_.counters.daily_surcharges) -= value;
    return Code(code::kDone);
  }
  if (discount && value > receipt_->Total()) return Code(code::kBadAmount);
  Line l;
  l.kind = kind;
  l.description = discount ? "SCONTO" : "MAGGIORAZIONE";
  l.amount = amount;
  receipt_->lines.push_back(l);
  (discount ? img_.counters.daily_discounts : img_.counters.daily_surcharges) += value;
  return Code(code::kDone);
}

std::vector<std::string> RegisterEngine::AppPayment(const AppRequest& req, bool is_void) {
  if (!receipt_) return Code(code::kWrongState);
  auto k = ParseInt(req.field(1));
  auto s = ParseInt(req.field(2));
  if (!k || !s) return Code(code::kMalformed);
  if (*s == 0) s = 1;
  if (*s < 1 || *s > 8 || *k < 1 || *k > 99 || !img_.payments.records.count(static_cast<int>(*k)))
    return Code(code::kNotFound);
  const std::int64_t due = receipt_->Total() - receipt_->Paid();
  std::int64_t amount = due;
  if (!Trim(req.field(4)).empty()) {
    auto v = ParseMoney(req.field(4));
    if (!v || *v <= 0) return Code(code::kBadAmount);
    amount = *v;
  }
  if (is_void) {
    auto& ps = receipt_->payments;
    auto it = std::find_if(ps.rbegin(), ps.rend(), [&](const PaymentLine& p) {
      return p.payment == *k && p.entry == *s && (Trim(req.field(4)).empty() || p.amount == amount);
    });
    if (it == ps.rend()) return Code(code::kNothingToVoid);
    ps.erase(std::next(it).base());
    return {"0", AmountText(receipt_->Total() - receipt_->Paid())};
  }
  if (receipt_->lines.empty() || due <= 0) return Code(code::kWrongState);
  receipt_->payments.push_back({static_cast<int>(*k), static_cast<int>(*s), amount});
  const std::int64_t left = receipt_->Total() - receipt_->Paid();
  if (left > 0) return {"0", AmountText(left)};
  CloseReceipt();
  return {"0", AmountText(-left)};  // the change
}

void RegisterEngine::CloseReceipt() {
  Receipt r = std::move(*receipt_);
  receipt_.reset();
  const std::int64_t total = r.Total();
  const bool fiscal = IsFiscal(r.kind);
  std::vector<std::string> lines;
  lines.push_back(r.kind == DocKind::kFiscal    ? "SCONTRINO FISCALE"
                  : r.kind == DocKind::kInvoice ? "FATTURA"
                                                : "DOCUMENTO NON FISCALE");
  for (const auto& l : r.lines) {
    if (l.quantity != 0 && l.quantity != 1000)
      lines.push_back("  " + QuantityText(l.quantity) + " x " +
                      AmountText((std::llabs(l.amount) * 1000 + l.quantity / 2) / l.quantity));
    std::string what = l.description;
    if (l.kind == Line::kVoid) what = "STORNO " + what;
    if (l.kind == Line::kReturn) what = "RESO " + what;
    if (l.kind == Line::kReturnVoid) what = "ANN. RESO " + what;
    lines.push_back(Pad(what, AmountText(l.amount)));

    if (!fiscal || l.item_kind == 0) continue;
    // Sales and returns move the item's totals; voids take back what they void.
    const std::int64_t sign = l.amount < 0 ? -1 : 1;
    const std::int64_t qty = sign * l.quantity;
    auto add = [&](Totals& t) {
      t.quantity += qty;
      t.amount += l.amount;
    };
    if (auto d = img_.departments.records.find(l.department); d != img_.departments.records.end()) add(d->second.totals);
    if (l.item_kind == 2) {
      if (auto p = img_.plus.records.find(std::stoi(l.key)); p != img_.plus.records.end()) add(p->second.totals);
    }
    if (l.item_kind == 3) {
      for (auto& a : img_.articles.records)
        if (a.barcode == l.key) add(a.totals);
    }
    if (auto v = img_.vat_rates.records.find(l.vat_code); v != img_.vat_rates.records.end()) v->second.total += l.amount;
  }
  lines.push_back(Pad("TOTALE EURO", AmountText(total)));
  std::int64_t remaining = total;
  for (const auto& p : r.payments) {
    Payment& pay = img_.payments.records[p.payment];
    PaymentEntry& e = pay.entries[static_cast<std::size_t>(p.entry - 1)];
    const std::int64_t applied = std::min(p.amount, remaining > 0 ? remaining : 0);
    remaining -= applied;
    e.count += 1;
    e.amount += applied;
    lines.push_back(Pad(e.description.empty() ? pay.description : e.description, AmountText(p.amount)));
    if (!fiscal) continue;
    switch (pay.kind) {
      case PaymentKind::kCollected: img_.counters.daily_collected += applied; break;
      case PaymentKind::kNotCollected: img_.counters.daily_not_collected += applied; break;
      case PaymentKind::kBankTransfer:
        img_.counters.daily_bank_transfer += applied;
        img_.counters.daily_collected += applied;
        break;
    }
  }
  if (r.Paid() > total) lines.push_back(Pad("RESTO", AmountText(r.Paid() - total)));
  if (!r.fiscal_code.empty()) lines.push_back("C.F. " + r.fiscal_code);
  if (fiscal) {
    img_.counters.fiscal_receipts += 1;
    img_.counters.grand_total += total;
    img_.counters.invoices_and_receipts += 1;
    img_.counters.invoices_and_receipts_total += total;
  } else {
    img_.counters.non_fiscal_receipts += 1;
  }
  AddDocument(r.kind, std::move(lines));
}

std::vector<std::string> RegisterEngine::AppPreset(const AppRequest& req) {
  const std::string& sub = req.field(1);
  auto sub_code = ParseInt(sub);
  if (!sub_code) return Code(code::kMalformed);
  if (*sub_code == 19) return Code(code::kDone);
  auto id = ParseInt(req.field(2));
  if (!id) return Code(code::kMalformed);
  if (*id < 0 || *id > 999999999) return Code(code::kBadPreset);
  std::map<int, std::string>* table = nullptr;
  int op = 0;  // 0 write, 1 read, 2 check
  switch (*sub_code) {
    case 1: case 2: case 3: table = &img_.presets.flags; op = static_cast<int>(*sub_code - 1); break;
    case 4: case 5: case 6: table = &img_.presets.numeric; op = static_cast<int>(*sub_code - 4); break;
    case 7: case 8: case 9: table = &img_.presets.totalizers; op = static_cast<int>(*sub_code - 7); break;
    case 10: case 11: case 12: table = &img_.presets.descriptors; op = static_cast<int>(*sub_code - 10); break;
    case 16: case 17: case 18: table = &img_.presets.dates; op = static_cast<int>(*sub_code - 16); break;
    default: return Code(code::kUnknown);
  }
  auto it = table->find(static_cast<int>(*id));
  if (it == table->end()) return Code(code::kBadPreset);
  const std::string id_text = std::to_string(*id);
  if (op == 1) return {"0", sub, id_text, it->second};
  if (op == 2) {
    if (table == &img_.presets.flags) return {"0", sub, id_text, "0", "1"};
    if (table == &img_.presets.numeric) return {"0", sub, id_text, "0", "999999"};
    if (table == &img_.presets.totalizers) return {"0", sub, id_text, "2", "9"};
    if (table == &img_.presets.descriptors) return {"0", sub, id_text, std::to_string(kMaxDescription)};
    return {"0", sub, id_text, "DDMMYYYY"};
  }
  const std::string value = Trim(req.field(3));
  bool ok = true;
  if (table == &img_.presets.flags) ok = value == "0" || value == "1";
  if (table == &img_.presets.numeric) ok = ParseInt(value).has_value() && *ParseInt(value) >= 0 && *ParseInt(value) <= 999999;
  if (table == &img_.presets.totalizers) ok = ParseMoney(value).has_value();
  if (table == &img_.presets.descriptors) ok = value.size() <= kMaxDescription;
  if (table == &img_.presets.dates) {
    ok = value.size() == 8 && value.find_first_not_of("0123456789") == std::string::npos &&
         ValidDate(std::stoi(value.substr(4)), std::stoi(value.substr(2, 2)), std::stoi(value.substr(0, 2)));
  }
  if (!ok) return Code(code::kBadPreset);
  it->second = value;
  return Code(code::kDone);
}

std::vector<std::string> RegisterEngine::AppKeyboard(const AppRequest& req) {
  const std::string& sub = req.field(1);
  auto sub_code = ParseInt(sub);
  if (!sub_code) return Code(code::kMalformed);
  if (*sub_code == 4) {
    auto type = ParseInt(req.field(2));
    if (!type || *type < 0 || *type > 99) return Code(code::kMalformed);
    img_.keyboard.type = static_cast<int>(*type);
    return Code(code::kDone);
  }
  if (*sub_code < 1 || *sub_code > 3) return Code(code::kUnknown);
  auto page = ParseInt(req.field(2)), pos = ParseInt(req.field(3)), count = ParseInt(req.field(4));
  if (!page || !pos || !count) return Code(code::kMalformed);
  if (*page < 1 || *page > 2 || *pos < 1 || *pos > kKeysPerPage) return Code(code::kOutOfRange);
  // The check answers the number of keys a page has, whatever count was asked.
  if (*sub_code == 3) return {"0", sub, req.field(2), req.field(3), req.field(4), std::to_string(kKeysPerPage)};
  if (*count < 0 || *pos - 1 + *count > kKeysPerPage) return Code(code::kOutOfRange);
  auto& keys = img_.keyboard.pages[static_cast<std::size_t>(*page - 1)];
  const std::size_t first = static_cast<std::size_t>(*pos - 1);
  const std::size_t n = static_cast<std::size_t>(*count);
  if (*sub_code == 2) {
    std::string info;
    for (std::size_t i = 0; i < n; ++i) info += (i ? "," : "") + keys[first + i];
    return {"0", sub, req.field(2), req.field(3), req.field(4), info};
  }
  // Write: the key codes, separated by commas.
  std::vector<std::string> codes;
  const std::string& info = req.field(5);
  std::size_t start = 0;
  while (codes.size() < n) {
    std::size_t comma = info.find(',', start);
    codes.push_back(info.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (codes.size() != n) return Code(code::kMalformed);
  for (std::size_t i = 0; i < n; ++i) keys[first + i] = codes[i];
  return Code(code::kDone);
}

}  // namespace zuv::emulator
