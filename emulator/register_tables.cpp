// The kit's database requests: records of departments, PLUs, articles, VAT rates and payments.
#include "emulator/register_engine.h"

#include <algorithm>

namespace zuv::emulator {

using kit::AsText;
using kit::Int;
using kit::Items;
using kit::Text;

// Item 0 picks the table, as an integer item or a text holding one. The remaining items go
// unchanged to that table's handler, so there item 0 is the function code. A table number that
// cannot be read answers kMalformed.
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
  // A table number that matches none of the cases above falls through the switch to here.
  return {Int(code::kUnknown)};
}

namespace {

// A price field of a write: empty keeps `keep`; otherwise a non-negative amount.
bool PriceField(const Items& r, std::size_t i, std::int64_t* price) {
  std::string t = Trim(AsText(r, i));
  // Returning true without writing leaves *price as the caller copied it from the stored record,
  // which is how a blank field keeps the old price.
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
  // Bounds are inclusive: with lo 0 and hi 4, "4" is taken, while "5" or "-1" refuse the whole
  // write. ParseInt accepts a sign, so "+3" is taken as 3.
  if (!v || *v < lo || *v > hi) return false;
  *value = static_cast<int>(*v);
  return true;
}

// Unlike the number fields, a description is not trimmed and is not kept when blank, so an empty
// item stores an empty description. Its length is counted in bytes of the text against
// kDescriptionWidth.
bool DescriptionField(const Items& r, std::size_t i, std::string* out) {
  std::string d = AsText(r, i);
  if (d.size() > kDescriptionWidth) return false;
  *out = d;
  return true;
}
}  // namespace

// Function code 3213 reads a department and 3220 writes one; any other code answers kUnknown. A
// read takes the record number from item 2, a write from item 1.
Items RegisterEngine::DepartmentRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc == 3213) {  // read: fc, word, number, part, final word
    auto n = ArgInt(r, 2), part = ArgInt(r, 3);
    if (!n || !part) return {Int(code::kMalformed)};
    auto it = img_.departments.records.find(static_cast<int>(*n));
    // A number outside 1..size counts as not found even if a record is stored under it. A number
    // in range with no stored record is also not found.
    if (*n < 1 || *n > img_.departments.size || it == img_.departments.records.end()) return {Int(code::kNotFound)};
    const Department& d = it->second;
    // Part 1 is the record's master data and part 2 its running totals; any other part answers
    // kMalformed.
    if (*part == 1)
      return {Int(0), Text(d.description), Text(AmountText(d.prices[0])), Text(AmountText(d.prices[1])),
              Text(AmountText(d.prices[2])), Int(d.vat_code), Int(d.group)};
    if (*part == 2) return {Int(0), Text(AmountText(d.totals.amount)), Text(QuantityText(d.totals.quantity))};
    return {Int(code::kMalformed)};
  }
  if (*fc == 3220) {  // write: fc, number, description, p1, p2, p3, vat, group, "29", a1, a2, f1, f2
    auto n = ArgInt(r, 1);
    if (!n) return {Int(code::kMalformed)};
    // Unlike a read, a write out of range answers kOutOfRange. A number in range does not need a
    // record yet.
    if (*n < 1 || *n > img_.departments.size) return {Int(code::kOutOfRange)};
    // The count guard keeps operator[] from inserting an empty record. Fields left blank in the
    // request then keep the stored values, or the defaults of a new record.
    Department d = img_.departments.records.count(static_cast<int>(*n)) ? img_.departments.records[static_cast<int>(*n)]
                                                                        : Department{};
    // Every field is checked into the copy d, so a write with any bad field returns before the
    // store and leaves the record as it was. The VAT code may be 0 up to the number of VAT rates
    // and the group 0..99; items 8 and after are not read.
    if (!DescriptionField(r, 2, &d.description) || !PriceField(r, 3, &d.prices[0]) ||
        !PriceField(r, 4, &d.prices[1]) || !PriceField(r, 5, &d.prices[2]) ||
        !NumberField(r, 6, 0, img_.vat_rates.size, &d.vat_code) || !NumberField(r, 7, 0, 99, &d.group))
      return {Int(code::kOutOfRange)};
    img_.departments.records[static_cast<int>(*n)] = d;
    return {Int(code::kDone)};
  }
  return {Int(code::kUnknown)};
}

// Works like the department requests, with function codes 3013 and 3020. A write reads items 1 to
// 6 only (number, description, three prices and the VAT code) and sets no department.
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
  // Function code 3113 reads the article table in sequence through article_cursor_, which persists
  // across calls. Word 1 rewinds it and answers kDone; any other word returns the record at the
  // cursor and advances it, until kNotFound past the last record. A reader rewinds first, then
  // repeats the read until it gets 12.
  if (*fc == 3113) {
    auto word = ArgInt(r, 1);
    if (!word) return {Int(code::kMalformed)};
    if (*word == 1) {  // position at the start of the table
      article_cursor_ = 0;
      return {Int(code::kDone)};
    }
    if (article_cursor_ >= img_.articles.records.size()) return {Int(code::kNotFound)};
    const Article& a = img_.articles.records[article_cursor_++];
    // The fourth text joins description and barcode with a semicolon: description Milk and barcode
    // 4001 give "Milk;4001".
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
    // With this option the answer ignores both the request and the table. Successive add or change
    // requests get 54, 55, 54 and so on, starting from whatever next_write_54_ holds.
    if (options_.alternate_54_55) {
      int c = next_write_54_ ? code::kArticleExists : code::kArticleMissing;
      next_write_54_ = !next_write_54_;
      return {Int(c)};
    }
    auto type = ArgInt(r, 1);
    std::string barcode = Trim(AsText(r, 2));
    // The barcode is trimmed first and must then be 1 to 13 decimal digits: "  0042 " is taken as
    // "0042", while "12a" or a blank barcode refuse the request. The type must be 0..99.
    if (!type || *type < 0 || *type > 99 || barcode.empty() || barcode.size() > 13 ||
        barcode.find_first_not_of("0123456789") != std::string::npos)
      return {Int(code::kOutOfRange)};
    auto& recs = img_.articles.records;
    // Barcodes match as exact text, so "042" and "42" are different articles.
    auto it = std::find_if(recs.begin(), recs.end(), [&](const Article& a) { return a.barcode == barcode; });
    // 3112 adds and needs a new barcode; 3120 changes and needs an existing one. An add checks for
    // a duplicate before the table's capacity, so a full table still answers 54 for a known
    // barcode.
    if (*fc == 3112 && it != recs.end()) return {Int(code::kArticleExists)};
    if (*fc == 3120 && it == recs.end()) return {Int(code::kArticleMissing)};
    if (*fc == 3112 && static_cast<int>(recs.size()) >= img_.articles.size) return {Int(code::kOutOfRange)};
    Article a = it != recs.end() ? *it : Article{};
    a.barcode = barcode;
    a.barcode_type = static_cast<int>(*type);
    // Item 6 is a department number from 0 to the department table size, item 9 the third price
    // and item 10 the single-item flag, 0 or 1. Items 7 and 8 are not read. Any failure returns
    // before the table is touched.
    if (!DescriptionField(r, 3, &a.description) || !PriceField(r, 4, &a.prices[0]) || !PriceField(r, 5, &a.prices[1]) ||
        !NumberField(r, 6, 0, img_.departments.size, &a.department) || !PriceField(r, 9, &a.prices[2]) ||
        !NumberField(r, 10, 0, 1, &a.single_item))
      return {Int(code::kOutOfRange)};
    // A change keeps the article in its place, so the sequential read order stays the same; an add
    // appends at the end.
    if (it != recs.end()) {
      *it = a;
    } else {
      recs.push_back(a);
    }
    return {Int(code::kDone)};
  }
  return {Int(code::kUnknown)};
}

// Only reads, with function code 3413: item 2 is the rate number and item 3 the part. The rate is
// shown with two decimals through AmountText, so a stored 2100 reads "21,00".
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

// Only reads, with function code 3313. Item 1 picks one of eight entries of the payment record
// numbered in item 2, and item 3 picks the part. An entry number outside 1..8 answers kNotFound,
// just like a missing record.
Items RegisterEngine::PaymentRequest(const Items& r) {
  auto fc = ArgInt(r, 0);
  if (!fc) return {Int(code::kMalformed)};
  if (*fc != 3313) return {Int(code::kUnknown)};
  auto s = ArgInt(r, 1), k = ArgInt(r, 2), part = ArgInt(r, 3);
  if (!s || !k || !part) return {Int(code::kMalformed)};
  auto it = img_.payments.records.find(static_cast<int>(*k));
  if (*k < 1 || *k > img_.payments.size || it == img_.payments.records.end() || *s < 1 || *s > 8)
    return {Int(code::kNotFound)};
  // s was checked to be 1..8 above, so s - 1 runs 0..7.
  const PaymentEntry& e = it->second.entries[static_cast<std::size_t>(*s - 1)];
  // An entry without its own description shows the payment record's description.
  if (*part == 1) return {Int(0), Text(e.description.empty() ? it->second.description : e.description)};
  if (*part == 2) return {Int(0), Text(std::to_string(e.count)), Text(AmountText(e.amount))};
  return {Int(code::kMalformed)};
}

}  // namespace zuv::emulator
