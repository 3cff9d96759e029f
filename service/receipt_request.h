#pragma once
// A receipt as a client asks for it (POST /api/v1/registers/ID/receipts), checked whole before
// anything reaches the register: every amount, quantity and percent is an Italian-format text
// the register reads as it is ("2,50", "1,000"), every number in the register's range.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/job_request.h"

namespace zuv::service {

struct ReceiptLine {
  enum class Kind { kDepartment = 1, kPlu = 2, kBarcode = 3 };
  Kind kind = Kind::kDepartment;
  std::string item;         // the department or PLU number, or the barcode, as text
  std::string description;  // Windows-1252; empty: the item's own
  std::string quantity;     // "1,000"; empty: 1
  std::string price;        // the unit amount, "2,50"; empty: the item's price
};

struct ReceiptAdjustment {
  bool discount = true;  // "discount", else "surcharge"
  std::string amount;    // in euros, or
  std::string percent;   // of the subtotal; exactly one of the two
};

struct ReceiptPayment {
  int type = 1;        // the payment's number in the register's table (1..99)
  int number = 1;      // its sub-entry (1..8)
  std::string amount;  // empty: what is still due
};

struct ReceiptRequest {
  std::string clientId;
  std::vector<ReceiptLine> lines;
  std::vector<ReceiptAdjustment> adjustments;
  std::vector<ReceiptPayment> payments;
  std::string fiscalCode;         // empty: none
  std::optional<int> operatorId;  // 1..99
  // The body with its fields in one order, for telling a replay from another receipt.
  std::string canonical;
};

inline constexpr std::size_t kMaxReceiptLines = 500;
inline constexpr std::size_t kMaxClientIdBytes = 128;

// The request, or nothing with *error: 400 for a body that is not a receipt (malformed JSON, an
// unknown field, a wrong type), 422 for a value the register cannot take, the message naming
// the line (1-based, as a person counts them) and the field.
std::optional<ReceiptRequest> ParseReceiptRequest(const std::string& body, RequestError* error);

// A request as stored (its canonical body); nothing when the text is not one.
std::optional<ReceiptRequest> ReceiptRequestFromCanonical(const std::string& canonical);

// Italian-format texts as the register reads them: digits, then optionally "," and at most
// `decimals` digits; no sign, no grouping mark, no point. The value in units of 10^-decimals.
std::optional<std::int64_t> ItalianDecimal(const std::string& text, int decimals);

// cents as "1234,50".
std::string AmountText(std::int64_t cents);

}  // namespace zuv::service
