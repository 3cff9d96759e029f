/*
 * Drives the register's fiscal memory and electronic journal through one attachment. Most
 * operations first clear the read-ahead counters, so a counter served from a block read is never
 * older than the last other request. ReadFiscalCounter fills that map with one block request and
 * then serves its entries one at a time. JournalRequest stamps a new transfer id into the shared
 * Transfer and hands Pull to the line's thread. Pull reads one chunk, posts its lines to the loop
 * and queues itself again while more remain, so ending a transfer only means changing current.
 */
#include "kit/components/tallex_ctl.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace zuv::kit {
namespace {

// Packs a date into one integer without padding checks: year 1, month 2, day 3 gives 10000 + 200 +
// 3 = 10203; the 64-bit products keep a large year from overflowing int.
std::int64_t DateNumber(const JournalDate& d) {
  return static_cast<std::int64_t>(d.year) * 10000 + static_cast<std::int64_t>(d.month) * 100 + d.day;
}

}  // namespace

TallexCtl::TallexCtl() = default;

// Jobs and queued events hold the Transfer by shared_ptr and can outlive this object; with current
// 0 and no sink they deliver nothing.
TallexCtl::~TallexCtl() {
  EndTransfer();
  transfer_->sink = nullptr;
}

void TallexCtl::SetEventSink(TallexEvents* sink) { transfer_->sink = sink; }

// Read-ahead values and a running transfer are dropped before attaching, so nothing from the
// previous device object is served or delivered.
zuv::Status TallexCtl::FiscalOpen(const std::shared_ptr<PortakDev>& device) {
  counters_ahead_.clear();
  EndTransfer();
  return attachment_.Attach(device).WithContext("TallexCtl.FiscalOpen");
}

void TallexCtl::FiscalClose() {
  counters_ahead_.clear();
  EndTransfer();
  attachment_.Detach();
}

// Nothing is cancelled directly: every pending Pull job and queued event of the old id stops at
// its next check of current.
void TallexCtl::EndTransfer() { transfer_->current = 0; }

zuv::StatusOr<std::string> TallexCtl::SerialNumber() {
  counters_ahead_.clear();
  zuv::StatusOr<Items> reply = attachment_.Ask(Op::kSerialNumber, {});
  if (!reply.ok()) return reply.status().WithContext("TallexCtl.SerialNumber");
  return AsText(*reply, 1);
}

const std::int16_t TallexCtl::kFiscalTotalsOrder[15] = {20, 21, 22, 24, 33, 26, 28, 30, 31, 32, 40, 42, 43, 44, 45};

zuv::Status TallexCtl::ReadFiscalCounter(std::int16_t id, std::string& value) {
  // A block is read only when the map is empty; while read-ahead values remain, an id not among
  // them goes straight to the single request.
  if (counters_ahead_.empty()) {
    // An id outside the table gets no block read. Example: id 31 is at index 8, so 31, 32, 40, 42,
    // 43, 44 and 45, seven ids, are asked in one request.
    const std::int16_t* order = std::find(std::begin(kFiscalTotalsOrder), std::end(kFiscalTotalsOrder), id);
    if (order != std::end(kFiscalTotalsOrder)) {
      Items ids;
      for (const std::int16_t* c = order; c != std::end(kFiscalTotalsOrder); ++c) ids.push_back(Int(*c));
      // An empty optional, a failed reply, a missing text or an undecodable block all leave the
      // map empty, and the counter then falls back to the single request below.
      std::optional<zuv::StatusOr<Items>> block = attachment_.AskBlock(Op::kFiscalCounters, ids);
      std::optional<std::string> bytes;
      if (block && block->ok()) bytes = TextAt(**block, 1);
      std::optional<Block> read = bytes ? DecodeBlock(*bytes, 1, ids.size()) : std::nullopt;
      // Entries pair with ids by position: entry i answers order[i], and only its parts[0] is
      // kept.
      if (read)
        for (std::size_t i = 0; i < read->entries.size(); ++i)
          counters_ahead_.emplace(order[i], std::move(read->entries[i].parts[0]));
    }
  }
  // A served entry is erased, so each read-ahead value answers once and a second read of the same
  // id asks the register.
  if (auto it = counters_ahead_.find(id); it != counters_ahead_.end()) {
    BlockPart part = std::move(it->second);
    counters_ahead_.erase(it);
    if (part.code == 0) {  // a refused one is asked on its own below
      value = AsText(part.fields, 0);
      return zuv::Status::Ok();
    }
  }
  // Reached for an id not read ahead, for one refused in the block, and after a failed block read;
  // value changes only when the status is OK.
  zuv::StatusOr<Items> reply = attachment_.Ask(Op::kFiscalCounter, {Int(id)});
  if (reply.ok()) value = AsText(*reply, 1);
  return reply.status();
}

zuv::Status TallexCtl::FiscalClosure() {
  counters_ahead_.clear();
  return attachment_.Ask(Op::kFiscalClosure, {}).status();
}

zuv::Status TallexCtl::FiscalClosureEnd() {
  counters_ahead_.clear();
  return attachment_.Ask(Op::kFiscalClosureEnd, {}).status();
}

zuv::Status TallexCtl::ZReport(PortakDev::Act& act) {
  counters_ahead_.clear();
  if (act.DoneBy(Op::kFiscalClosureEnd)) return zuv::Status::Ok();
  // The closure's failure returns before the end step is sent; both steps run as part of act, the
  // same act DoneBy checks.
  ZUV_RETURN_IF_ERROR(attachment_.Ask(Op::kFiscalClosure, {}, &act).status());
  return attachment_.Ask(Op::kFiscalClosureEnd, {}, &act).status();
}

zuv::Status TallexCtl::JournalStatus(std::string& text) {
  counters_ahead_.clear();
  zuv::StatusOr<Items> reply = attachment_.Ask(Op::kJournalStatus, {});
  if (reply.ok()) text = AsText(*reply, 1);
  return reply.status();
}

zuv::Status TallexCtl::JournalRequest(const JournalDate& dateFrom, std::int16_t numberFrom, const JournalDate& dateTo,
                                      std::int16_t numberTo, std::int16_t pass, std::int16_t receiptFrom,
                                      std::int16_t receiptTo) {
  // The old transfer ends before the request, so no earlier lines arrive even when this request
  // fails.
  EndTransfer();
  counters_ahead_.clear();
  const Items request = {Int(DateNumber(dateFrom)), Int(numberFrom), Int(DateNumber(dateTo)), Int(numberTo),
                         Int(pass), Int(receiptFrom), Int(receiptTo)};
  ZUV_RETURN_IF_ERROR(attachment_.Ask(Op::kJournalRequest, request).status());
  // Ids start at 1 and only grow, so a new id never matches a stale job and 0 stays free to mean
  // none.
  const std::uint64_t id = ++last_transfer_;
  transfer_->current = id;
  // The job captures the shared Transfer and the id, not this, so it stays valid if the component
  // is destroyed while the line runs.
  std::shared_ptr<Transfer> transfer = transfer_;
  bool started = attachment_.device()->RunOnLine(
      [transfer, id](LinkWorker& worker, LinkEndpoint& link) { Pull(transfer, id, worker, link); });
  if (!started) transfer_->current = 0;  // the line closed meanwhile: no events will come
  return zuv::Status::Ok();
}

// One chunk of lines per request; the next request is queued behind whatever else waits for
// the line, so a long journal does not hold up the application channel.
void TallexCtl::Pull(const std::shared_ptr<Transfer>& transfer, std::uint64_t id, LinkWorker& worker,
                     LinkEndpoint& link) {
  // A job of an ended transfer stops here without asking the register.
  if (transfer->current != id) return;
  Reply reply = link.Ask(Op::kJournalNext, {});
  // The loss is reported on the loop thread, where sink is read, and only if the transfer is still
  // current when the task runs.
  if (reply.code == kCodeDisconnected) {
    worker.loop().Post([transfer, id] {
      if (transfer->current != id || !transfer->sink) return;
      transfer->current = 0;
      transfer->sink->LineLostDuringEJ();
    });
    return;
  }
  if (reply.code != 0) return;  // broken off: the waiting side times out
  // Item 1 says whether more lines wait; an absent flag counts as none and ends the transfer after
  // this chunk. The lines start at item 2.
  const bool more = IntAt(reply.items, 1).value_or(0) != 0;
  std::vector<std::string> lines;
  for (std::size_t i = 2; i < reply.items.size(); ++i) lines.push_back(AsText(reply.items, i));
  worker.loop().Post([transfer, id, more, lines = std::move(lines)] {
    for (const std::string& line : lines) {
      if (transfer->current != id || !transfer->sink) return;  // ended meanwhile, even by a handler
      transfer->sink->DataFromEJ(line);
    }
    // current is reset before EndDataFromEJ, so a handler that starts a new request there is not
    // undone by this task.
    if (!more && transfer->current == id && transfer->sink) {
      transfer->current = 0;
      transfer->sink->EndDataFromEJ();
    }
  });
  // More lines mean one more job on the line's queue rather than a loop here.
  if (more) worker.Enqueue([transfer, id](LinkWorker& w, LinkEndpoint& l) { Pull(transfer, id, w, l); });
}

// The transfer ends locally before asking, so lines still in flight are dropped even if the
// register refuses the abort.
zuv::Status TallexCtl::JournalAbort() {
  counters_ahead_.clear();
  EndTransfer();
  return attachment_.Ask(Op::kJournalAbort, {}).status();
}

}  // namespace zuv::kit
