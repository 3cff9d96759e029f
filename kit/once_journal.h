#pragma once
// The client's side of exactly-once acts (docs/link-protocol.md, "Exactly once across lines"):
// its identity, the next request id, and the acts in flight, kept in a store that outlives the
// process (the driver keeps it in its data folder). An act is a request whose repetition would
// do harm: the Z report, the clearing of totals. Before such a request is sent it is recorded
// here under a new id. A record left by an earlier run is a request whose outcome that run's
// host may never have heard of: its answer was lost, or the run was killed after the answer and
// before its end. The next run of the same act resolves the act's latest request with the
// register before doing anything, instead of guessing.
//
// Records live until a run ends normally (Close): its own answered ones and those it settled
// go; a record of an earlier run that it did not ask about (the host did not repeat that act)
// goes too, so a later act is a new act; a run killed before its end leaves them all for the
// next one.
//
// Each request goes with a random tag of its own, kept with its id, so that the register never
// takes a reused id (a store restored from an older copy, or copied to a second client) for a
// repeat of the same request: such an id is "stale", and the journal moves past the register's
// highest id (Stale).
//
// A store that holds something other than a record (garbage, a folder in its place) is set
// aside by the store under another name and a new record is started, with a new identity: a
// shop that cannot close its day is worse off than one whose once-only knowledge is lost (the
// caller reports TakeNotice()). A store that cannot be read or written at all refuses every act.
//
// Not thread-safe: one user at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/status.h"

namespace zuv::kit {

class OnceStore {
 public:
  virtual ~OnceStore() = default;
  enum class Read {
    kRead,        // *lines: the lines last saved (none when nothing was saved yet)
    kNotARecord,  // something that is not a record file holds its place (*error says what)
    kFailed,      // the record exists but cannot be read (*error says why)
  };
  virtual Read Load(std::vector<std::string>* lines, std::string* error) = 0;
  // Moves what holds the record's place aside, under a name of its own, so that a new record
  // can be started and the old one looked at. True and *kept_as (where it went); false and
  // *error when it stays where it is.
  virtual bool SetAside(std::string* /*kept_as*/, std::string* error) {
    *error = name() + ": cannot be set aside";
    return false;
  }
  // Replaces the whole record in one step. False and *error when it was not kept.
  virtual bool Save(const std::vector<std::string>& lines, std::string* error) = 0;
  // Where the record lives, for messages.
  virtual std::string name() const = 0;
};

// A store that lives as long as the process: exactly-once across lines, not across runs.
class MemoryOnceStore final : public OnceStore {
 public:
  Read Load(std::vector<std::string>* lines, std::string*) override {
    *lines = lines_;
    return Read::kRead;
  }
  bool Save(const std::vector<std::string>& lines, std::string*) override {
    lines_ = lines;
    return true;
  }
  std::string name() const override { return "(memory)"; }

 private:
  std::vector<std::string> lines_;
};

// A request of an act whose answer did not arrive.
struct LostRequest {
  std::string act;
  std::uint64_t id = 0;
  std::uint64_t tag = 0;  // the attempt's tag (0: recorded before tags)
  std::string request;    // the request payload as sent
};

class OnceJournal {
 public:
  // identity_seed: the identity taken when the store holds none (0 draws a random one).
  explicit OnceJournal(std::unique_ptr<OnceStore> store, std::uint64_t identity_seed = 0);

  // Reads the store, once; later calls repeat the first outcome. The reason, naming the store,
  // when it cannot be read, or holds something else that could not be set aside: then no act
  // may be sent.
  zuv::Status Load();
  // Once after a Load that set the store's content aside: what it held and where it went (for
  // the caller's journal); empty otherwise.
  std::string TakeNotice() { return std::exchange(notice_, {}); }
  std::uint64_t identity() const { return identity_; }
  const std::string& name() const { return name_; }

  // Before an act's request is sent: gives it the next id and a new tag and records it durably
  // as in flight. The reason, naming the store, when the record could not be kept: the request
  // must not go.
  struct Attempt {
    std::uint64_t id = 0;
    std::uint64_t tag = 0;
  };
  zuv::StatusOr<Attempt> Begin(const std::string& act, const std::string& request);
  // Its answer arrived: no longer lost for this run. The record stays until Close, so that a
  // run killed before its end (its host never told the outcome) resolves it again.
  void Answered(std::uint64_t id);

  // The latest request of act whose answer was lost and that is not settled yet.
  std::optional<LostRequest> Lost(const std::string& act);
  // The register told what became of it: not offered again, nor are the act's earlier records
  // (its latest request tells the act's outcome). It stays in the store until Close, so that a
  // run killed before its end resolves it again.
  void Settle(std::uint64_t id);
  // The register said the attempt under id is stale (the id went to another attempt, so it
  // never executed and never will): settled as above, and the next ids go above highest.
  void Stale(std::uint64_t id, std::uint64_t highest);
  // The run ended normally: settled records and those of earlier runs nobody asked about go.
  void Close();

 private:
  struct Record {
    LostRequest lost;
    bool inherited = false;  // made by an earlier run
    bool asked = false;      // Lost() offered it in this run
    bool settled = false;
    bool answered = false;   // its answer arrived in this run
  };
  zuv::Status Save();
  bool Parse(const std::vector<std::string>& lines, std::string* why);
  std::uint64_t NewTag();

  std::unique_ptr<OnceStore> store_;
  std::string name_;
  bool loaded_ = false;
  bool load_ok_ = false;
  zuv::Status load_status_;
  std::uint64_t identity_ = 0;  // the store's, or fresh_identity_
  std::uint64_t fresh_identity_ = 0;
  std::uint64_t next_id_ = 1;
  std::uint64_t tag_state_ = 0;
  std::string notice_;
  std::vector<Record> records_;
  bool save_failed_ = false;  // the last save failed: the store lags behind the records
};

}  // namespace zuv::kit
