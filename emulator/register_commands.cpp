// Application commands: the dispatch of 1000-1099, status, presets and keyboard. The receipt's
// commands are in register_receipt.cpp.
#include "emulator/register_engine.h"

#include <map>

namespace zuv::emulator {
namespace {

constexpr std::int64_t kMaxTotaliser = 999999999;  // cents: nine digits

}  // namespace

// last_command_ is set only after App has run, so a 1086 frame reports the frame before it, not
// itself; a first field that is not a number is kept as code 0.
std::string RegisterEngine::ExecuteAppFrame(std::string_view frame) {
  int command = 0;
  auto req = ParseAppRequest(frame, &command);
  std::vector<std::string> fields = req ? App(*req) : Code(code::kMalformed);
  last_command_ = command;
  last_command_code_ = static_cast<int>(ParseInt(fields[0]).value_or(0));
  return EncodeAppFields(fields);
}

// Paper out ("02") wins over an open receipt ("01").
std::string RegisterEngine::InfoA() const {
  if (img_.status.paper_out) return "02";
  return receipt_ ? "01" : "00";
}

std::string RegisterEngine::InfoB() const { return img_.status.closure_required ? "42" : "00"; }

// Eight digits, the ones at indexes 2 and 7 always '0'; any key name other than OFF, REG, X or Z
// gives '4'. With the key at REG, a receipt open and paper near its end the answer is "11002000".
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

// Checks run in order: the command range, then the key at REG (so even status needs it), then
// paper for commands that print; 1034 and 1035 fall in the printing range and are refused without
// paper, while 1099, which clears paper out, never is.
std::vector<std::string> RegisterEngine::App(const AppRequest& req) {
  if (req.command < 1000 || req.command > 1099) return Code(code::kUnknown);
  if (img_.key_position != "REG") return Code(code::kWrongKey);
  const bool prints = (req.command >= 1020 && req.command <= 1035 && req.command != 1033) || req.command == 1070 ||
                      req.command == 1080;
  if (prints && img_.status.paper_out) return Code(code::kPaperOut);

  switch (req.command) {
    case 1000: {
      // Paper out 2 wins over an open receipt 1, which wins over a required closure 3.
      int value = img_.status.paper_out ? 2 : receipt_ ? 1 : img_.status.closure_required ? 3 : 0;
      return {"0", std::to_string(value), InfoC()};
    }
    case 1002:
      if (req.field(1) == "1") return {"0", "1", img_.model};
      if (req.field(1) == "2") return {"0", img_.application_version};
      return Code(code::kMalformed);
    case 1010: return {"0", std::to_string(req.field(1).size())};
    // Answers the byte count of a hex string: "0A1b" gives 2, an empty field gives 0, an odd
    // length or a non-hex digit is malformed.
    case 1011: {
      const std::string& hex = req.field(1);
      if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return Code(code::kMalformed);
      return {"0", std::to_string(hex.size() / 2)};
    }
    // An open receipt is reported before a required closure; types 0 and 1 both open a fiscal
    // receipt.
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
    // Allowed only before any payment; the absolute amount counts as voided, so a return line of
    // -500 adds 500 to the daily voids, and type 2 adds the absolute receipt total and drops the
    // receipt.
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
      // What is still to pay: the receipt total less what has been paid.
      return {"0", AmountText(receipt_->Total() - receipt_->Paid())};
    case 1029: return Code(code::kDone);
    case 1030: return AppPayment(req, false);
    case 1031: return AppPayment(req, true);
    case 1032: {
      std::string cf = Trim(req.field(1));
      // The length is checked before the receipt, so a wrong code is malformed even with no
      // receipt open.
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
    // Journals an X report of the current totals but resets nothing, unlike the closure of 1080;
    // field 1 only has to be present.
    case 1070:
      if (receipt_) return Code(code::kWrongState);
      if (req.field(1).empty()) return Code(code::kMalformed);
      AddDocument(DocKind::kXReport, TotalsReport("LETTURA GIORNALIERA"));
      return Code(code::kDone);
    case 1080: return Code(CloseDay());
    case 1081:
      if (receipt_) return Code(code::kWrongState);
      return Code(code::kDone);
    // For example "1021,0" after a sale that succeeded.
    case 1086: return {"0", std::to_string(last_command_) + "," + std::to_string(last_command_code_)};
    case 1090: return AppPreset(req);
    case 1091: return AppKeyboard(req);
    case 1099:
      img_.status.paper_out = false;
      return Code(code::kDone);
    default: return Code(code::kUnknown);
  }
}

// Sub-codes come in threes of write, read and check per table (5 is a numeric read, 17 a date
// read); 13 to 15 are unknown and 19 is accepted with no other check.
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
  // Only ids already in the table can be read or written; a write never adds one.
  if (it == table->end()) return Code(code::kBadPreset);
  const std::string id_text = std::to_string(*id);
  if (op == 1) return {"0", sub, id_text, it->second};
  if (op == 2) {
    // The check answers each table's range: 0 to 1, 0 to 999999, two decimals of nine digits, the
    // description width, or the date format.
    if (table == &img_.presets.flags) return {"0", sub, id_text, "0", "1"};
    if (table == &img_.presets.numeric) return {"0", sub, id_text, "0", "999999"};
    if (table == &img_.presets.totalizers) return {"0", sub, id_text, "2", "9"};
    if (table == &img_.presets.descriptors) return {"0", sub, id_text, std::to_string(kDescriptionWidth)};
    return {"0", sub, id_text, "DDMMYYYY"};
  }
  // The value is trimmed before it is checked; only totalisers are stored in a form other than the
  // one sent.
  const std::string value = Trim(req.field(3));
  bool ok = true;
  if (table == &img_.presets.flags) ok = value == "0" || value == "1";
  if (table == &img_.presets.numeric) ok = ParseInt(value).has_value() && *ParseInt(value) >= 0 && *ParseInt(value) <= 999999;
  std::string stored = value;
  if (table == &img_.presets.totalizers) {
    // An amount of at most nine digits, two of them decimals (what the check answers), held
    // as the register writes amounts.
    auto amount = ParseDecimal(value, 2, kMaxTotaliser);
    ok = amount.has_value();
    if (ok) stored = AmountText(*amount);
  }
  if (table == &img_.presets.descriptors) ok = value.size() <= kDescriptionWidth;
  if (table == &img_.presets.dates) {
    // DDMMYYYY: "29022024" is checked as year 2024, month 2, day 29; stoi runs only after all
    // eight characters are known to be digits.
    ok = value.size() == 8 && value.find_first_not_of("0123456789") == std::string::npos &&
         ValidDate(std::stoi(value.substr(4)), std::stoi(value.substr(2, 2)), std::stoi(value.substr(0, 2)));
  }
  // A refused value leaves the stored one untouched.
  if (!ok) return Code(code::kBadPreset);
  it->second = stored;
  return Code(code::kDone);
}

// Sub-code 4 sets the keyboard type; 1 writes, 2 reads and 3 checks a run of keys on page 1 or 2.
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
  // The run must fit the page: position 3 with a count of 2 covers keys 3 and 4, that is indexes 2
  // and 3; a count of 0 reads an empty list and writes nothing.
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
  // Takes at most count pieces: with a count of 3, "A,B" is malformed and "A,B,C,D" writes A, B
  // and C, ignoring D.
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
