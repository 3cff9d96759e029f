/*
 * Serves the receipt API over the job store. PostReceipt stores a request under its register and
 * client id, posts its run to that register's worker thread, then polls the store until the
 * receipt ends or the wait runs out; GetReceipt only reads it back. ReceiptDesk shares the store,
 * events and workers between handlers and worker tasks, and each run first settles the register's
 * leftover receipts, so a receipt goes ahead only after every earlier one is final. Each saved
 * step signals the events, which wakes waiting POSTs.
 */
#include "service/receipt_routes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/cp1252.h"

namespace zuv::service {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long a POST waits for its receipt's end before answering 202 with the receipt under way.
constexpr std::chrono::seconds kReceiptWait{120};

// Adapts the store's named once-record to kit::OnceStore; a failed load reports kFailed with the
// store's message instead of any lines.
class DatabaseOnceStore final : public kit::OnceStore {
 public:
  DatabaseOnceStore(JobStore& store, std::string name) : store_(store), name_(std::move(name)) {}
  Read Load(std::vector<std::string>* lines, std::string* error) override {
    StatusOr<std::vector<std::string>> got = store_.LoadOnceRecord(name_);
    if (!got.ok()) {
      *error = got.status().message();
      return Read::kFailed;
    }
    *lines = std::move(*got);
    return Read::kRead;
  }
  bool Save(const std::vector<std::string>& lines, std::string* error) override {
    const Status saved = store_.SaveOnceRecord(name_, lines);
    if (saved.ok()) return true;
    *error = saved.message();
    return false;
  }
  // A store path "jobs.db" and name "receipts/R1" give "jobs.db (receipts/R1)".
  std::string name() const override { return store_.path() + " (" + name_ + ")"; }

 private:
  JobStore& store_;
  std::string name_;
};

// A progress that could not be kept: the receipt stops where it is.
struct NotKept {
  std::string why;
};

// Fields with no value show as JSON null rather than "".
json NullIfEmpty(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

ReceiptReply Error(int status, const std::string& message) {
  // With error_handler_t::replace, invalid UTF-8 in the message is replaced instead of making dump
  // throw.
  return {status, json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace)};
}
std::string Quoted(const std::string& text) {
  // Keeps at most 80 characters: a 100-character id becomes its first 77 plus "...", then is
  // JSON-quoted.
  std::string shown = text.size() > 80 ? text.substr(0, 77) + "..." : text;
  return json(shown).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The three ends; "queued", "running" and "unsettled" still have a step to come.
bool Final(const std::string& state) { return state == "booked" || state == "annulled" || state == "failed"; }

}  // namespace

// The receipts of the registers, on their threads; shared by the handlers and the tasks.
class ReceiptDesk : public std::enable_shared_from_this<ReceiptDesk> {
 public:
  ReceiptDesk(JobStore& store, JobEvents& events, const std::vector<std::unique_ptr<RegisterWorker>>& workers,
              std::string password)
      : store_(store), events_(events), workers_(workers), password_(std::move(password)) {}

  // A linear search by configured id; nullptr makes the handlers answer 404.
  RegisterWorker* Worker(const std::string& id) const {
    for (const auto& w : workers_)
      if (w->config().id == id) return w.get();
    return nullptr;
  }

  ReceiptLink LinkOf(const RegisterWorker& w) {
    ReceiptLink link;
    link.portNumber = w.config().portNumber;
    link.portName = w.config().port;
    const std::string id = w.config().id;
    // The factory captures the id by value but the desk by pointer, so the desk must outlive every
    // link it hands out.
    link.onceStore = [this, id] { return ReceiptOnceStore(store_, id); };
    link.operatorPassword = password_;
    return link;
  }

  SaveProgress SaverOf(std::int64_t seq) {
    return [this, seq](const ReceiptProgress& p) {
      // The finish time is stored only once the progress has ended; events fire even when the save
      // failed, so waiters re-read.
      const Status saved = store_.SaveReceipt(seq, p.state, p.ToJson(), p.ended() ? UtcNow() : "");
      events_.Changed();
      // The throw unwinds the runner mid-receipt, so the receipt stays at its last saved step; Run
      // and SettleLeftovers catch it.
      if (!saved.ok()) throw NotKept{saved.message()};
    };
  }

  // On the register's thread: settles its receipts left unfinished (those an earlier process
  // left queued, running or unsettled; this process's own left running or unsettled). True when
  // none is left unsettled; *blocking names the one left.
  bool SettleLeftovers(RegisterWorker& w, std::string* blocking) {
    StatusOr<std::vector<StoredReceipt>> left = store_.UnsettledReceipts(w.config().id);
    if (!left.ok()) {
      *blocking = left.status().message();
      return false;
    }
    for (const StoredReceipt& r : *left) {
      // A receipt this process queued waits for its own turn.
      if (r.state == "queued" && r.seq > earlierUpTo_) continue;
      ReceiptProgress p = ReceiptProgress::FromJson(r.progress);
      std::optional<ReceiptRequest> request = ReceiptRequestFromCanonical(r.request);
      const std::string why = r.state == "queued"    ? "the service stopped before the receipt began"
                              : r.state == "running" ? "the receipt was stopped mid-way (the service ended or its record failed)"
                                                     : p.reason.substr(0, p.reason.find("; "));
      try {
        if (!request) {
          SaverOf(r.seq)(ReceiptProgress{});
          continue;
        }
        SettleReceipt(LinkOf(w), r.seq, *request, p, SaverOf(r.seq), why);
      } catch (const NotKept& e) {
        *blocking = "receipt " + Quoted(r.clientId) + " cannot be recorded: " + e.why;
        return false;
      }
      // SettleReceipt updated p in place; the loop stops at the first receipt left open, so later
      // ones wait behind it.
      if (!Final(p.state)) {
        *blocking = "receipt " + Quoted(r.clientId) + " is not settled yet: " + p.reason;
        return false;
      }
    }
    return true;
  }

  void Run(RegisterWorker& w, std::int64_t seq) {
    std::string blocking;
    // Settling runs before this receipt is looked at, so leftovers are always tried first even
    // when this one then fails.
    const bool clear = SettleLeftovers(w, &blocking);
    StatusOr<std::optional<StoredReceipt>> now = Find(w.config().id, seq);
    // Goes on only if the receipt is still queued; a settle pass may already have ended it.
    if (!now.ok() || !now->has_value() || (*now)->state != "queued") return;
    const StoredReceipt& r = **now;
    ReceiptProgress p;
    try {
      // A blocked register fails the new receipt without sending it anything.
      if (!clear) {
        p.state = "failed";
        p.reason = "an earlier receipt on this register must be settled first: " + blocking;
        SaverOf(seq)(p);
        return;
      }
      std::optional<ReceiptRequest> request = ReceiptRequestFromCanonical(r.request);
      if (!request) {
        p.state = "failed";
        p.reason = "the stored request cannot be read";
        SaverOf(seq)(p);
        return;
      }
      RunReceipt(LinkOf(w), seq, *request, p, SaverOf(seq));
    } catch (const NotKept&) {
      // Settled with the next receipt of the register, or at the next start.
    }
  }

  // Searches only the receipts the store reports unsettled for the register; a missing seq gives
  // an empty optional, not an error.
  StatusOr<std::optional<StoredReceipt>> Find(const std::string& registerId, std::int64_t seq) {
    StatusOr<std::vector<StoredReceipt>> all = store_.UnsettledReceipts(registerId);
    if (!all.ok()) return all.status();
    for (const StoredReceipt& r : *all)
      if (r.seq == seq) return std::optional<StoredReceipt>(r);
    return std::optional<StoredReceipt>();
  }

  JobStore& store_;
  JobEvents& events_;
  const std::vector<std::unique_ptr<RegisterWorker>>& workers_;
  std::string password_;
  // Queued receipts with a greater seq belong to this process and are left for their own Run.
  std::int64_t earlierUpTo_ = 0;  // receipts up to this one were stored by earlier processes
};

std::unique_ptr<kit::OnceStore> ReceiptOnceStore(JobStore& store, const std::string& registerId) {
  return std::make_unique<DatabaseOnceStore>(store, "receipts/" + registerId);
}

std::string ReceiptJson(const StoredReceipt& r) {
  const ReceiptProgress p = ReceiptProgress::FromJson(r.progress);
  json lines = json::array(), adjustments = json::array(), payments = json::array();
  for (std::size_t i = 0; i < p.lineCodes.size(); ++i) lines.push_back({{"line", i + 1}, {"code", p.lineCodes[i]}});
  for (std::size_t i = 0; i < p.adjustmentCodes.size(); ++i)
    adjustments.push_back({{"adjustment", i + 1}, {"code", p.adjustmentCodes[i]}});
  for (std::size_t i = 0; i < p.paymentCodes.size(); ++i) payments.push_back({{"payment", i + 1}, {"code", p.paymentCodes[i]}});
  const bool booked = r.state == "booked";
  json out = {{"id", r.clientId},
              {"register", r.registerId},
              {"state", r.state},
              {"created", r.created},
              {"finished", NullIfEmpty(r.finished)},
              {"number", booked && p.number > 0 ? json(p.number) : json(nullptr)},
              {"total", booked ? NullIfEmpty(p.total) : json(nullptr)},
              {"change", booked ? NullIfEmpty(p.change) : json(nullptr)},
              {"lines", lines},
              {"adjustments", adjustments},
              {"payments", payments},
              {"reason", NullIfEmpty(cp1252::ToUtf8(p.reason))}};
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::shared_ptr<ReceiptDesk> OpenReceiptDesk(JobStore& store, JobEvents& events,
                                             const std::vector<std::unique_ptr<RegisterWorker>>& workers,
                                             const std::string& operatorPassword) {
  auto desk = std::make_shared<ReceiptDesk>(store, events, workers, operatorPassword);
  for (const auto& w : workers) {
    StatusOr<std::vector<StoredReceipt>> left = store.UnsettledReceipts(w->config().id);
    // Takes the last seq each register's list holds and keeps the largest across all registers.
    if (left.ok() && !left->empty()) desk->earlierUpTo_ = std::max(desk->earlierUpTo_, left->back().seq);
  }
  for (const auto& w : workers) {
    RegisterWorker* worker = w.get();
    // The task holds the desk's shared pointer, so the desk lives until it runs; a leftover that
    // still blocks is reported by the next Run of that register.
    worker->Post([desk, worker] {
      std::string ignored;
      desk->SettleLeftovers(*worker, &ignored);
    });
  }
  return desk;
}

ReceiptReply PostReceipt(ReceiptDesk& d, const std::string& registerId, const std::string& body) {
  RegisterWorker* w = d.Worker(registerId);
  if (!w) return Error(404, "unknown register " + Quoted(registerId));
  RequestError error;
  std::optional<ReceiptRequest> request = ParseReceiptRequest(body, &error);
  if (!request) return Error(error.status, error.message);
  StoredReceipt receipt;
  receipt.registerId = w->config().id;
  receipt.clientId = request->clientId;
  receipt.request = request->canonical;
  receipt.created = UtcNow();
  bool added = false;
  // A replayed client id leaves added false and returns the receipt already stored.
  StatusOr<StoredReceipt> stored = d.store_.AddReceipt(receipt, &added);
  if (!stored.ok()) return Error(500, stored.status().message());
  // Only a replay with the same canonical body goes on to wait for the existing receipt.
  if (!added && stored->request != request->canonical)
    return Error(409, "receipt id " + Quoted(request->clientId) + " of register " + w->config().id +
                          " was asked with a different body");
  const std::int64_t seq = stored->seq;
  std::shared_ptr<ReceiptDesk> desk = d.shared_from_this();
  // A replay of a receipt that waits to be settled has the register asked again.
  auto settling = std::make_shared<std::atomic<bool>>(!added && stored->state == "unsettled");
  if (added) {
    // The new receipt runs on the register's thread after any work already posted there.
    w->Post([desk, w, seq] { desk->Run(*w, seq); });
    d.events_.Changed();
  } else if (*settling) {
    w->Post([desk, w, settling] {
      std::string ignored;
      desk->SettleLeftovers(*w, &ignored);
      *settling = false;
      desk->events_.Changed();
    });
  }
  // Example: a receipt still running after 120 seconds is answered 202 with its current JSON.
  const auto until = Clock::now() + kReceiptWait;
  std::uint64_t seen = d.events_.version();
  for (;;) {
    StatusOr<std::optional<StoredReceipt>> now = d.store_.GetReceipt(w->config().id, request->clientId);
    if (!now.ok() || !now->has_value()) return Error(500, "receipt " + Quoted(request->clientId) + " cannot be read back");
    const StoredReceipt& r = **now;
    // An unsettled receipt with no settle pass pending returns at once, as does any receipt once
    // the deadline passes or the events close; only final states answer 200.
    if (Final(r.state) || (r.state == "unsettled" && !*settling) || Clock::now() >= until || d.events_.closed())
      return {Final(r.state) ? 200 : 202, ReceiptJson(r)};
    // WaitChange gets the last version seen, so a change made between the read and the wait still
    // ends the wait.
    seen = d.events_.WaitChange(seen, until);
  }
}

ReceiptReply GetReceipt(ReceiptDesk& d, const std::string& registerId, const std::string& clientId) {
  RegisterWorker* w = d.Worker(registerId);
  if (!w) return Error(404, "unknown register " + Quoted(registerId));
  StatusOr<std::optional<StoredReceipt>> r = d.store_.GetReceipt(w->config().id, clientId);
  if (!r.ok()) return Error(500, r.status().message());
  // Lookup is by the worker's configured id, the same key PostReceipt stored under.
  if (!r->has_value()) return Error(404, "register " + w->config().id + " has no receipt " + Quoted(clientId));
  return {200, ReceiptJson(**r)};
}

}  // namespace zuv::service
