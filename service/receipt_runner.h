#pragma once
// A receipt on the register: the sale made through CorvixCtl's sales and payment commands, on
// the calling thread (the register's), over a device object of the kit.
//
// Exactly once. Every step whose repetition would change the receipt (its opening, each sale
// line, discount or surcharge, each payment, its annulment) goes to the register as a request
// of the link's exactly-once extension (docs/link-protocol.md), recorded in the register's
// once-only record before it leaves, under the act "RECEIPT-<seq>". The runner never sends a
// step again after a fault. A line that fails mid-receipt, or a process killed mid-receipt,
// leaves a step whose answer was lost; settling the receipt (SettleReceipt) first asks the
// register what became of that step (so that a copy still on its way can never execute later),
// then reads the register: a document still open is annulled; no document open and the day's
// receipt count one above the count read before the opening (or, when a Z report ran since,
// the grand total grown by the receipt's total) means the receipt was booked.
// Whatever happened, one receipt is booked or none, and none is left open once the receipt
// ends booked, annulled or failed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/components/line_opener.h"
#include "kit/once_journal.h"
#include "service/receipt_request.h"

namespace zuv::service {

// What became of a receipt so far, saved at every step.
struct ReceiptProgress {
  // queued, running; then booked, annulled (it was open on the register and was cancelled),
  // failed (nothing of it was ever open), unsettled (the register could not be asked yet).
  std::string state = "queued";
  bool openSent = false;             // the opening went, or may have gone, to the register
  bool opened = false;               // the register answered the opening with 0
  std::int64_t receiptsBefore = -1;  // the day's fiscal receipts (counter 30) before the opening
  std::int64_t closuresBefore = -1;  // the day closures (counter 40) then
  std::int64_t grandTotalBefore = -1;  // the grand total (counter 42) then, in cents
  std::vector<int> lineCodes, adjustmentCodes, paymentCodes;  // the register's result codes
  std::string total;                 // as the register wrote it, "7,50"; empty: not known
  std::string change;                // the same
  std::int64_t number = 0;           // booked: the receipt's number in the day
  std::string reason;                // annulled, failed, unsettled: why

  std::string ToJson() const;
  // An empty or unreadable text gives a queued receipt.
  static ReceiptProgress FromJson(const std::string& text);
  bool ended() const { return state == "booked" || state == "annulled" || state == "failed"; }
};

// The register as the runner reaches it.
struct ReceiptLink {
  std::int16_t portNumber = 1;
  std::string portName;  // for messages: "tcp:127.0.0.1:9100"
  std::string lineSettings = "9600,N,8,1";
  kit::LineOpener opener = kit::OpenMappedLine;
  // The register's once-only record of receipt steps in flight, opened anew for each receipt.
  std::function<std::unique_ptr<kit::OnceStore>()> onceStore;
  // The operator's password, sent with the operator's id; never shown anywhere.
  std::string operatorPassword;
};

// Called with the progress at every step; it is kept before the step goes to the register. It
// may throw to stop the receipt where it is (a progress that cannot be kept must not let the
// step go), as a process ending there would: the line is closed, the exception passes on and
// the receipt is settled later (SettleReceipt).
using SaveProgress = std::function<void(const ReceiptProgress&)>;

// Runs request as receipt seq; progress ends booked, annulled, failed or unsettled.
void RunReceipt(const ReceiptLink& link, std::int64_t seq, const ReceiptRequest& request, ReceiptProgress& progress,
                const SaveProgress& save);

// Settles receipt seq that an earlier attempt left unfinished (queued, running, unsettled);
// why says what stopped it. progress ends booked, annulled, failed or still unsettled.
void SettleReceipt(const ReceiptLink& link, std::int64_t seq, const ReceiptRequest& request, ReceiptProgress& progress,
                   const SaveProgress& save, const std::string& why);

// The act under which receipt seq's steps are recorded.
std::string ReceiptActName(std::int64_t seq);

}  // namespace zuv::service
