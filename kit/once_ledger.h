#pragma once
// The register's memory of what it executed for each client, so that a request whose answer
// was lost is never executed again, whatever happened since: another line, another session, a
// restart of a register that keeps its state. This is the register side of the link's
// exactly-once extension (docs/link-protocol.md, "Exactly once across lines"):
//
//   - a client that names itself (an 8-byte identity, kept by the client across its runs)
//     numbers its acts with request ids that only grow, and gives each attempt a random tag;
//   - ONCE(id, tag, request) is executed when id is new for that client, and its answer is
//     kept with the tag; the same id and tag again is answered from what was kept, never
//     executed;
//   - the same id with another tag is another attempt that reused the id (a client record
//     restored from an older copy, a second client with the same identity): it is "stale",
//     never executed nor answered from the ledger, and the client is told its highest id so
//     that it moves past it;
//   - RESOLVE(id, tag) tells the client what became of id: executed (with its answer), not
//     executed (and from now on it never will be: the id is closed), stale, or unknown
//     (forgotten, or a client this register never met).
//
// Tag 0 stands for "no tag": requests of clients and entries of ledgers from before tags. It
// matches only itself, so such an entry is never taken for a tagged attempt.
//
// Bounded: the last kEntriesPerClient ids of each client, the kClients clients used last.
// Pure data, no locking: the owner serialises access (the emulator holds it in its image).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::kit {

struct OnceEntry {
  std::uint64_t id = 0;
  std::uint64_t tag = 0;  // the attempt's tag (0: none)
  bool executed = false;  // false: closed unexecuted by a RESOLVE
  std::string answer;     // the answer payload when executed
  bool operator==(const OnceEntry&) const = default;
};

struct OnceClient {
  std::uint64_t identity = 0;
  std::uint64_t highest = 0;       // the highest id executed or closed (0: none yet)
  std::deque<OnceEntry> entries;   // oldest first
  bool operator==(const OnceClient&) const = default;
};

// The state byte of RESOLVED. kStale is also how a ONCE whose id was used by another attempt is
// answered (a RESOLVED frame, see StalePayload).
enum class OnceState : std::uint8_t { kNotExecuted = 0, kExecuted = 1, kUnknown = 2, kStale = 3 };

class OnceLedger {
 public:
  static constexpr std::size_t kEntriesPerClient = 32;
  static constexpr std::size_t kClients = 64;

  enum class Verdict {
    kNew,       // execute it, then Record the answer
    kExecuted,  // executed before: *answer holds what it answered
    kRefused,   // this attempt was closed by RESOLVE: not executed, nothing to send
    kStale,     // id was used by another attempt (another tag), or is older than what is kept:
                // not executed; the client is told Highest() to move past
  };
  // A client named itself in CONNECT: it is kept (as the most recent) from now on.
  void Meet(std::uint64_t identity) { Use(identity); }
  Verdict Check(std::uint64_t identity, std::uint64_t id, std::uint64_t tag, std::string* answer) const;
  // Keeps the answer of a request executed under id and tag.
  void Record(std::uint64_t identity, std::uint64_t id, std::uint64_t tag, std::string answer);
  // What became of the attempt (id, tag). An id above every one seen is closed for that tag
  // (kNotExecuted), so that a copy still on its way is refused when it arrives.
  OnceState Resolve(std::uint64_t identity, std::uint64_t id, std::uint64_t tag, std::string* answer);
  // The highest id executed or closed for identity (0 for a client never met).
  std::uint64_t Highest(std::uint64_t identity) const;

  // Clients, least recently used first (for saving and loading the register's state).
  std::vector<OnceClient> clients;
  bool operator==(const OnceLedger&) const = default;

 private:
  OnceClient* Find(std::uint64_t identity);
  const OnceClient* Find(std::uint64_t identity) const;
  OnceClient& Use(std::uint64_t identity);  // found or added, moved to the most recent place
  static void Add(OnceClient& c, OnceEntry e);
};

// Fixed-width encodings of identities and ids inside frame payloads (big-endian).
void PutU64(std::uint64_t v, std::string* out);
// Reads 8 bytes at *at and advances it; false when fewer remain.
bool GetU64(std::string_view bytes, std::size_t* at, std::uint64_t* v);

// The payload that tells a client its attempt is stale: the state byte kStale, then the
// client's highest id at the register (8 bytes). Carried by RESOLVED, as the answer to a
// RESOLVE or to a ONCE.
std::string StalePayload(std::uint64_t highest);
// True, with *highest, when payload is exactly such a payload.
bool ParseStalePayload(std::string_view payload, std::uint64_t* highest);

}  // namespace zuv::kit
