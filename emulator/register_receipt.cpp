// The open document: sale lines, discounts and surcharges, payments, and its closing, which
// moves the register's totals.
#include "emulator/register_engine.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace zuv::emulator {
namespace {

// by_rate: what a receipt's item lines add up to, by VAT code. Returns the same with
// `adjustment` (the receipt's discounts and surcharges, cents) spread over the codes that sold
// something, in proportion to what each sold (rounded toward zero), the cents left over going
// to the code that sold most (the lowest code among equals). When nothing sold the adjustment
// stays out; otherwise the result adds up to the receipt's total.
std::map<int, std::int64_t> SpreadOverRates(std::map<int, std::int64_t> by_rate, std::int64_t adjustment) {
  // The first pass finds what the positive codes sold and which code sold most; the map goes
  // through codes in ascending order and only a strictly larger amount replaces the current one,
  // so the lowest code wins a tie.
  std::int64_t sold = 0;
  int largest = 0;
  for (const auto& [vat_code, amount] : by_rate) {
    // Codes whose returns cancel or exceed their sales get no share.
    if (amount <= 0) continue;
    if (sold == 0 || amount > by_rate[largest]) largest = vat_code;
    sold += amount;
  }
  // With nothing sold, the adjustment has no code to go to, as described above.
  if (sold == 0 || adjustment == 0) return by_rate;
  std::int64_t spread = 0;
  for (auto& [vat_code, amount] : by_rate) {
    if (amount <= 0) continue;
    // Both below 10^15 (amounts are capped well below that): the product fits in 128 bits.
    const std::int64_t share = static_cast<std::int64_t>(static_cast<__int128>(adjustment) * amount / sold);
    spread += share;
    amount += share;
  }
  // Truncating each share toward zero leaves a remainder smaller in size than the number of codes,
  // and it all goes to one code.
  by_rate[largest] += adjustment - spread;
  return by_rate;
}

}  // namespace

// Sales, surcharges and voided returns add; voids, returns and discounts are stored as negative
// amounts, so the plain sum is the subtotal.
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

// Reads the item kind from field 1 (1 department, 2 PLU, 3 barcode), the key from field 3 and the
// price level from field 4, then adds a line of the given kind. Once a payment has been entered,
// no more item lines are accepted.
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
  // Numeric keys are stored in their normalized form, so "007" and "7" match in the void searches
  // below, and CloseReceipt can read the PLU number back.
  if (*item_kind == 1 || *item_kind == 2) {
    auto n = ParseInt(key);
    if (!n) return Code(code::kMalformed);
    // A well-formed number outside 1 to 99999 is answered as not found, not as malformed.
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
    // An article has no VAT code of its own: it takes its department's code, or 0 when that
    // department is not programmed.
    line.vat_code = d != img_.departments.records.end() ? d->second.vat_code : 0;
    line.description = it->description;
    price = it->prices[static_cast<std::size_t>(level - 1)];
  } else {
    return Code(code::kMalformed);
  }
  // An override description is cut to kDescriptionWidth bytes.
  if (!Trim(req.field(6)).empty()) line.description = Trim(req.field(6)).substr(0, kDescriptionWidth);
  if (!Trim(req.field(7)).empty()) {
    auto v = ParseDecimal(req.field(7), 2, 999999999);
    if (!v || *v <= 0) return Code(code::kBadAmount);
    price = *v;
  }
  // An item programmed with a zero price must be sold with a price given in the request.
  if (price <= 0) return Code(code::kBadAmount);
  // The quantity defaults to 1000 thousandths, that is one unit.
  line.quantity = 1000;
  if (!Trim(req.field(8)).empty()) {
    auto q = ParseDecimal(req.field(8), 3, kMaxQuantity);
    if (!q || *q <= 0) return Code(code::kBadAmount);
    line.quantity = *q;
  }
  // Rounded half up to the cent: a price of 199 cents at quantity 1500 gives (298500 + 500) / 1000
  // = 299.
  const std::int64_t value = (price * line.quantity + 500) / 1000;

  if (kind == Line::kSale || kind == Line::kReturnVoid) {
    if (kind == Line::kReturnVoid) {
      // Undo a return of the same item and value in this document.
      if (!receipt_) return Code(code::kNothingToVoid);
      auto& ls = receipt_->lines;
      // Looks from the newest line backward for a return of the same item and value. The return is
      // left in place; the positive line added below cancels it in the total.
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
      // Voids are negative, so this sum is what is still unvoided for the item: after a sale of
      // 500 and a void of 300, a void of 300 is refused.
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
  // The first line accepted opens the document; a refused first line leaves no document open.
  if (!receipt_) receipt_ = Receipt{};
  receipt_->lines.push_back(line);
  return Code(code::kDone);
}

// Field 1 picks the type: 1 amount discount, 2 amount surcharge, 3 percent discount, 4 percent
// surcharge. A void removes the newest line with the same kind and amount.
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
    auto pct = ParseDecimal(req.field(4), 2, 10000);
    if (!pct || *pct <= 0) return Code(code::kBadAmount);
    // The percent is in hundredths of a percent: 10 % of a 1234-cent subtotal is (1234 × 1000 +
    // 5000) / 10000 = 123 cents. The subtotal already includes earlier discounts and surcharges.
    value = (receipt_->Total() * *pct + 5000) / 10000;
  }
  const Line::Kind kind = discount ? Line::kDiscount : Line::kSurcharge;
  const std::int64_t amount = discount ? -value : value;
  if (is_void) {
    auto& ls = receipt_->lines;
    auto it = std::find_if(ls.rbegin(), ls.rend(), [&](const Line& l) { return l.kind == kind && l.amount == amount; });
    if (it == ls.rend()) return Code(code::kNothingToVoid);
    // std::next(it).base() is the forward iterator of the element the reverse iterator points at.
    ls.erase(std::next(it).base());
    (discount ? img_.counters.daily_discounts : img_.counters.daily_surcharges) -= value;
    return Code(code::kDone);
  }
  // A discount may not take the subtotal below zero.
  if (discount && value > receipt_->Total()) return Code(code::kBadAmount);
  Line l;
  l.kind = kind;
  l.description = discount ? "SCONTO" : "MAGGIORAZIONE";
  l.amount = amount;
  receipt_->lines.push_back(l);
  (discount ? img_.counters.daily_discounts : img_.counters.daily_surcharges) += value;
  return Code(code::kDone);
}

// Field 1 is a programmed payment number from 1 to 99 and field 2 its entry from 1 to 8, where 0
// means entry 1. Without an amount in field 4, the payment covers what is still due.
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
  // A void matches on the amount only when one is given; otherwise it removes the newest payment
  // with the same number and entry. It answers with what is due afterward.
  if (is_void) {
    auto& ps = receipt_->payments;
    auto it = std::find_if(ps.rbegin(), ps.rend(), [&](const PaymentLine& p) {
      return p.payment == *k && p.entry == *s && (Trim(req.field(4)).empty() || p.amount == amount);
    });
    if (it == ps.rend()) return Code(code::kNothingToVoid);
    ps.erase(std::next(it).base());
    return {"0", AmountText(receipt_->Total() - receipt_->Paid())};
  }
  // An empty document, or one already covered, takes no further payment.
  if (receipt_->lines.empty() || due <= 0) return Code(code::kWrongState);
  receipt_->payments.push_back({static_cast<int>(*k), static_cast<int>(*s), amount});
  const std::int64_t left = receipt_->Total() - receipt_->Paid();
  if (left > 0) return {"0", AmountText(left)};
  // Reaching the total closes the document. For a total of 1250 cents paid with 2000, left is -750
  // and the 750 cents of change are returned.
  CloseReceipt();
  return {"0", AmountText(-left)};  // the change
}

void RegisterEngine::CloseReceipt() {
  // The document is moved out and receipt_ cleared first, so the register has no open document
  // while the totals and the journal are updated.
  Receipt r = std::move(*receipt_);
  receipt_.reset();
  const std::int64_t total = r.Total();
  const bool fiscal = IsFiscal(r.kind);
  std::vector<std::string> lines;
  lines.push_back(r.kind == DocKind::kFiscal    ? "SCONTRINO FISCALE"
                  : r.kind == DocKind::kInvoice ? "FATTURA"
                                                : "DOCUMENTO NON FISCALE");
  for (const auto& l : r.lines) {
    // Lines of one unit and lines without a quantity (discounts and surcharges) print no quantity
    // row, which also avoids a division by zero. Otherwise the unit price is derived back with
    // rounding: 299 cents at quantity 1500 gives 199.
    if (l.quantity != 0 && l.quantity != 1000)
      lines.push_back("  " + QuantityText(l.quantity) + " x " +
                      AmountText((std::llabs(l.amount) * 1000 + l.quantity / 2) / l.quantity));
    std::string what = l.description;
    if (l.kind == Line::kVoid) what = "STORNO " + what;
    if (l.kind == Line::kReturn) what = "RESO " + what;
    if (l.kind == Line::kReturnVoid) what = "ANN. RESO " + what;
    lines.push_back(Pad(what, AmountText(l.amount)));

    // Only item lines of receipts and invoices move item totals.
    if (!fiscal || l.item_kind == 0) continue;
    // Sales and returns move the item's totals; voids take back what they void.
    const std::int64_t sign = l.amount < 0 ? -1 : 1;
    // The quantity takes the line's sign, so a return of 1.5 units takes off 1500 thousandths.
    const std::int64_t qty = sign * l.quantity;
    auto add = [&](Totals& t) {
      t.quantity += qty;
      t.amount += l.amount;
    };
    // The department's totals move for PLU and article lines too, through the department stored on
    // the line.
    if (auto d = img_.departments.records.find(l.department); d != img_.departments.records.end()) add(d->second.totals);
    if (l.item_kind == 2) {
      // The key holds digits only, normalized in AppSale, so stoi reads back the PLU number.
      if (auto p = img_.plus.records.find(std::stoi(l.key)); p != img_.plus.records.end()) add(p->second.totals);
    }
    if (l.item_kind == 3) {
      // All articles that share the barcode are updated.
      for (auto& a : img_.articles.records)
        if (a.barcode == l.key) add(a.totals);
    }
  }
  if (fiscal) {
    // Subtotal discounts and surcharges carry no VAT code of their own: they are spread over the
    // rates of the item lines, so that the VAT totals move by the receipt's total.
    std::map<int, std::int64_t> by_rate;
    std::int64_t adjustments = 0;
    for (const auto& l : r.lines) {
      if (l.item_kind == 0) {
        adjustments += l.amount;
      } else {
        by_rate[l.vat_code] += l.amount;
      }
    }
    // Totals under VAT codes with no programmed rate are dropped.
    for (const auto& [vat_code, amount] : SpreadOverRates(by_rate, adjustments))
      if (auto v = img_.vat_rates.records.find(vat_code); v != img_.vat_rates.records.end()) v->second.total += amount;
  }
  lines.push_back(Pad("TOTALE EURO", AmountText(total)));
  std::int64_t remaining = total;
  for (const auto& p : r.payments) {
    // The payment number was checked to exist when the payment was entered.
    Payment& pay = img_.payments.records[p.payment];
    PaymentEntry& e = pay.entries[static_cast<std::size_t>(p.entry - 1)];
    // Each payment is credited only up to what remains of the total, so change is not counted: for
    // a total of 1000 paid with 600 and then 1000, the credits are 600 and 400. The printed line
    // still shows the full amount tendered.
    const std::int64_t applied = std::min(p.amount, remaining > 0 ? remaining : 0);
    remaining -= applied;
    e.count += 1;
    e.amount += applied;
    lines.push_back(Pad(e.description.empty() ? pay.description : e.description, AmountText(p.amount)));
    if (!fiscal) continue;
    switch (pay.kind) {
      case PaymentKind::kCollected: img_.counters.daily_collected += applied; break;
      case PaymentKind::kNotCollected: img_.counters.daily_not_collected += applied; break;
      // A bank transfer counts under its own counter and under collected.
      case PaymentKind::kBankTransfer:
        img_.counters.daily_bank_transfer += applied;
        img_.counters.daily_collected += applied;
        break;
    }
  }
  if (r.Paid() > total) lines.push_back(Pad("RESTO", AmountText(r.Paid() - total)));
  if (!r.fiscal_code.empty()) lines.push_back("C.F. " + r.fiscal_code);
  // Only receipts and invoices move the grand total and the fiscal counts.
  if (fiscal) {
    img_.counters.fiscal_receipts += 1;
    img_.counters.grand_total += total;
    img_.counters.invoices_and_receipts += 1;
    img_.counters.invoices_and_receipts_total += total;
  } else {
    img_.counters.non_fiscal_receipts += 1;
  }
  // The printed lines are handed to AddDocument together with the document's kind.
  AddDocument(r.kind, std::move(lines));
}

}  // namespace zuv::emulator
