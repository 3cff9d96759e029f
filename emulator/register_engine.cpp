// Kit operations of the emulated register: attach, serial number, fiscal counters, the day's
// closure, table information, the display, the journal transfer, and the way in to the database
// requests and the application frames.
#include "emulator/register_engine.h"

#include <cstdio>

namespace zuv::emulator {

using kit::AsText;
using kit::Int;
using kit::Items;
using kit::Op;
using kit::Text;

RegisterEngine::RegisterEngine(RegisterImage image, EngineOptions options, const platform::Clock& clock)
    : img_(std::move(image)), options_(options), clock_(clock) {}

// The image's fixed date wins over the clock; either way it is YYYYMMDD, so 5 March 2024 is
// 20240305.
int RegisterEngine::Today() const {
  if (img_.date) return *img_.date;
  auto now = clock_.Now();
  return now.year * 10000 + now.month * 100 + now.day;
}

// The two closure operations and the application frames that start with $1070 or $1080 (the X
// report and the day's closure); an undecodable request is never slow.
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
  // An undecodable request answers kMalformed without running anything.
  Items answer = m ? Execute(static_cast<Op>(m->head), m->items) : Items{Int(code::kMalformed)};
  return kit::EncodeAnswer(answer);
}

Items RegisterEngine::Execute(Op op, const Items& args) {
  // Faults injected for the table are checked before the switch, so they override every operation,
  // even attach.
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
    // The closure takes two steps: its start is refused while a receipt is open, and its end needs
    // a start first.
    case Op::kFiscalClosure:
      if (receipt_) return {Int(code::kWrongState)};
      closure_started_ = true;
      return {Int(code::kDone)};
    case Op::kFiscalClosureEnd:
      if (!closure_started_) return {Int(code::kWrongState)};
      // The start flag is cleared before CloseDay runs, so if a receipt opened in between, the
      // refused end must be started again.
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
    case Op::kDbBlockRead: return BlockRead(args);
    case Op::kFiscalCounters: return FiscalCounters(args);
    // Each table answers its size and the number of records it holds.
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
      // Only kind 2 is known, and only for departments, PLUs and articles.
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
      // Empties the article table and rewinds the walk to its start.
      img_.articles.records.clear();
      article_cursor_ = 0;
      return {Int(code::kDone)};
    }
    case Op::kDisplayText: {
      auto row = ArgInt(args, 0);
      if (!row || *row < 1 || *row > 2 || args.size() < 2) return {Int(code::kMalformed)};
      // Rows 1 and 2 map to indexes 0 and 1; the text is cut to the display's width.
      img_.display[static_cast<std::size_t>(*row - 1)] = AsText(args, 1).substr(0, kDisplayWidth);
      return {Int(code::kDone)};
    }
    // At the kit level the frame always answers kDone; the application's own code is the first
    // field inside the text.
    case Op::kAppFrame: return {Int(code::kDone), Text(ExecuteAppFrame(AsText(args, 0)))};
  }
  return {Int(code::kUnknown)};
}

Items RegisterEngine::FiscalCounter(std::int64_t id) const {
  // Counters listed as missing in the options answer kNotFound even when they are known.
  for (int missing : options_.missing_counters)
    if (missing == id) return {Int(code::kNotFound)};
  const Counters& c = img_.counters;
  auto amount = [](std::int64_t v) { return Items{Int(code::kDone), Text(AmountText(v))}; };
  auto count = [](std::int64_t v) { return Items{Int(code::kDone), Text(std::to_string(v))}; };
  // Ids outside this list, 23 or 25 for example, answer kNotFound.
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

// The title, then one padded line per daily total or count.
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
  // The document belongs to the closure not yet made (with 41 closures done it is Z 42), and the
  // number is raised first, so the first document after a closure is 1.
  d.closure = static_cast<int>(img_.counters.closures + 1);
  d.number = ++img_.document_number;
  d.kind = kind;
  auto now = clock_.Now();
  char stamp[64];
  // The date is printed day first: 20240305 gives "05-03-2024"; the number is taken modulo 10000
  // to fit its four digits.
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d  DOC. %04d", d.date % 100, d.date / 100 % 100,
                d.date / 10000, now.hour, now.minute, d.number % 10000);
  lines.push_back(stamp);
  lines.push_back("Z " + Digits(d.closure, 4) + "  MATR. " + img_.serial_number);
  d.lines = std::move(lines);
  img_.journal.push_back(std::move(d));
}

// The Z report is journaled before the reset, so it shows the day's totals and the closure number
// before it is raised; the grand total, the fiscal memory reports and the resets are kept.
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
  // The hook sees the pass before the transfer begins, and a new request replaces any transfer
  // already under way.
  auto selection = ReadJournalRequest(args);
  if (!selection) return {Int(code::kMalformed)};
  if (options_.on_journal_request) options_.on_journal_request(selection->pass);
  transfer_.emplace(*selection);
  return {Int(code::kDone)};
}

Items RegisterEngine::JournalNext() {
  if (!transfer_) return {Int(code::kWrongState)};
  const int b = options_.journal_break_after_chunks;
  // With a break of 2, the first two calls go on and every later one answers kWrongState; a
  // negative value turns the break off, and the count is never reset.
  if (b >= 0 && journal_chunks_++ >= b) return {Int(code::kWrongState)};
  Items out = transfer_->Next(img_.journal, options_.journal_chunk);
  // Once finished the transfer is dropped, so the next call answers kWrongState.
  if (transfer_->done()) transfer_.reset();
  return out;
}

}  // namespace zuv::emulator
