#pragma once
// TallexCtl: the fiscal memory and the electronic journal of the register, through a device
// object it is attached to with FiscalOpen. Every operation returns OK when the register
// answered 0, kRefused with its result, or, when the register was not reached, kNotAttached,
// kPortClosed or the link's kTimedOut / kDisconnected / kBadAnswer (kit_codes.h).
//
// A journal transfer started by JournalRequest delivers its lines as DataFromEJ events, in
// order, then one EndDataFromEJ when it is complete. The lines are pulled from the register
// on the line's own thread and the events are posted to the message loop of the device
// object's thread, so they run there whenever that thread processes its messages. A transfer
// that the register breaks off (or that times out on the link) raises no end event; one whose
// line is lost raises LineLostDuringEJ instead, so that the waiting side need not wait out its
// idle limit (a pull is not healed: the transfer starts again from its request). JournalAbort,
// FiscalClose and the next JournalRequest end the current transfer: its events not yet
// delivered are dropped.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/status.h"
#include "kit/components/attachment.h"
#include "kit/link_block.h"

namespace zuv::kit {

class TallexEvents {
 public:
  virtual ~TallexEvents() = default;
  virtual void DataFromEJ(const std::string& line) = 0;
  virtual void EndDataFromEJ() = 0;
  // The line of the transfer was lost: no more lines will come.
  virtual void LineLostDuringEJ() {}
};

// A calendar date as the journal request takes it; sent to the register as YYYYMMDD. Not
// checked here: the register refuses a date that does not exist.
struct JournalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

class TallexCtl {
 public:
  TallexCtl();
  ~TallexCtl();
  TallexCtl(const TallexCtl&) = delete;
  TallexCtl& operator=(const TallexCtl&) = delete;

  // REQUIRES: sink outlives the component or is reset first. Null drops the events.
  void SetEventSink(TallexEvents* sink);

  // Attaches to the device object: OK attached, anything else the register is not reachable.
  zuv::Status FiscalOpen(const std::shared_ptr<PortakDev>& device);
  // Detaches (nothing when detached) and ends a journal transfer in progress.
  void FiscalClose();

  // The register's serial number, or why it cannot be read (detached, refused, no answer).
  zuv::StatusOr<std::string> SerialNumber();
  // value receives the counter as the register writes it when the register answered 0;
  // otherwise it is left as it was. To a register that offers block reads, a counter of the
  // fiscal totals (kFiscalTotalsOrder) reads it and the ones that follow it there in one
  // request; each is then served once from what was read, a counter refused there is asked on
  // its own, and any other operation, FiscalOpen and FiscalClose drop what was read.
  zuv::Status ReadFiscalCounter(std::int16_t id, std::string& value);
  // The counters of the fiscal totals, in the order the totals are read.
  static const std::int16_t kFiscalTotalsOrder[15];
  // The two steps of the Z report, each on its own.
  zuv::Status FiscalClosure();
  zuv::Status FiscalClosureEnd();
  // The Z report as an act of the attached device object: FiscalClosure then, when it answered
  // 0, FiscalClosureEnd. An act whose earlier run lost the answer of its closing step, which the
  // register executed with 0, is that Z: OK without a request.
  zuv::Status ZReport(PortakDev::Act& act);
  // text receives the journal's state when the register answered 0.
  zuv::Status JournalStatus(std::string& text);
  // Starts a transfer of the journal lines selected by date, Z-report number, pass and
  // receipt number. When OK the lines follow as events.
  zuv::Status JournalRequest(const JournalDate& dateFrom, std::int16_t numberFrom, const JournalDate& dateTo,
                             std::int16_t numberTo, std::int16_t pass, std::int16_t receiptFrom,
                             std::int16_t receiptTo);
  // Ends the current transfer and tells the register to stop it.
  zuv::Status JournalAbort();

 private:
  // Shared with the jobs on the line's thread and the events queued on the loop.
  struct Transfer {
    std::atomic<std::uint64_t> current{0};  // the transfer whose lines are wanted; 0 none
    TallexEvents* sink = nullptr;           // loop thread only
  };
  void EndTransfer();
  static void Pull(const std::shared_ptr<Transfer>& transfer, std::uint64_t id, LinkWorker& worker,
                   LinkEndpoint& link);

  Attachment attachment_{Component::kFiscal};
  std::map<std::int16_t, BlockPart> counters_ahead_;  // read ahead, not yet served
  std::shared_ptr<Transfer> transfer_ = std::make_shared<Transfer>();
  std::uint64_t last_transfer_ = 0;
};

}  // namespace zuv::kit
