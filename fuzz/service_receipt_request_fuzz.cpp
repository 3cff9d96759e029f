// Any bytes as the body of a receipt: reading never crashes or hangs; a body that is taken holds
// only amounts and quantities in the register's Italian format (what is sent was checked), and
// its stored form reads back to the same receipt.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/receipt_request.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckDecimal(const std::string& text, int decimals) {
  Check(text.empty() || zuv::service::ItalianDecimal(text, decimals).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  zuv::service::RequestError error;
  const std::optional<zuv::service::ReceiptRequest> r = zuv::service::ParseReceiptRequest(body, &error);
  if (!r) {
    Check(!error.message.empty() && error.status >= 400 && error.status < 500);
    return 0;
  }
  Check(r->lines.size() <= zuv::service::kMaxReceiptLines);
  for (const auto& line : r->lines) {
    CheckDecimal(line.quantity, 3);
    CheckDecimal(line.price, 2);
  }
  for (const auto& adjustment : r->adjustments) {
    Check(adjustment.amount.empty() != adjustment.percent.empty());
    CheckDecimal(adjustment.amount, 2);
  }
  for (const auto& payment : r->payments) CheckDecimal(payment.amount, 2);
  const std::optional<zuv::service::ReceiptRequest> again = zuv::service::ReceiptRequestFromCanonical(r->canonical);
  Check(again.has_value() && again->canonical == r->canonical);
  return 0;
}
