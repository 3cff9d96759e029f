#pragma once
// The client end of the register link over a real byte stream: what the kit components call.
// Blocking and single-threaded: Call() sends, waits, retransmits and returns within the link's
// time bound; events that arrive meanwhile are kept for TakeEvents()/Poll().
//
//   LinkEndpoint link(std::move(stream), LinkTiming::ForLine(9600));
//   Reply r = link.Ask(Op::kSerialNumber, {});
//   if (r.code == 0) serial = AsText(r.items, 1);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/client_session.h"
#include "kit/link_message.h"
#include "kit/link_timing.h"
#include "kit/once_ledger.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"

namespace zuv::kit {

// Codes a kit operation reports when the register did not answer: never 0, never a code the
// register itself uses (those are 0 or positive).
inline constexpr std::int32_t kCodeTimedOut = -1001;      // no answer within the link's bound
inline constexpr std::int32_t kCodeDisconnected = -1002;  // the line is gone
inline constexpr std::int32_t kCodeBadAnswer = -1003;     // an answer that is not a well-formed item list
// An act was not sent: its request could not be recorded before sending, or the outcome of an
// earlier run of it is still unknown (see PortakDev::BeginAct).
inline constexpr std::int32_t kCodeNotSent = -1004;
// A request longer than one frame carries (kMaxPayload): refused unsent.
inline constexpr std::int32_t kCodeTooLong = -1005;

struct CallResult {
  CallOutcome outcome = CallOutcome::kTimedOut;  // kAnswered, kTimedOut, kDisconnected (or kUnsupported)
  std::string answer;                            // the answer payload when kAnswered
};

struct Reply {
  // 0 or the register's code (items[0]) when answered; otherwise kCodeTimedOut,
  // kCodeDisconnected or kCodeBadAnswer.
  std::int32_t code = kCodeTimedOut;
  Items items;  // the answer's items, code included, when answered
};

class LinkEndpoint {
 public:
  // nonce_seed 0 picks one from the system's random source.
  LinkEndpoint(std::unique_ptr<platform::ByteStream> stream, LinkTiming timing,
               platform::Clock& clock = platform::SystemClock(), std::uint32_t nonce_seed = 0);
  ~LinkEndpoint();
  LinkEndpoint(const LinkEndpoint&) = delete;
  LinkEndpoint& operator=(const LinkEndpoint&) = delete;

  // Decodes an ended call into a Reply (the answer's items and code, or the failure's code).
  static Reply ToReply(const CallResult& c);

  // Sends one request payload and waits for its answer. Ends within the bound of
  // LinkTiming::CallBoundMs (HardBoundMs after the register said WORKING). After kDisconnected
  // every later call ends at once with kDisconnected.
  CallResult Call(std::string_view request);

  // Call() with a request built from op and items, the answer decoded.
  Reply Ask(Op op, const Items& items);

  // Waits up to timeout_ms for events (acknowledging them) and returns those received,
  // including any that arrived during earlier calls. Returns at once when some are waiting.
  std::vector<std::string> Poll(std::uint32_t timeout_ms);

  // Connects a session now (Call does it when needed). False when the register did not answer.
  bool Connect();

  // --- Exactly-once extension (docs/link-protocol.md) ---
  // The identity the next session asks for the extension with.
  void SetIdentity(std::uint64_t identity) { session_.SetIdentity(identity); }
  // The register of the current session offers it (meaningful after Connect).
  bool once_offered() const { return session_.once_offered(); }
  // Call() under request id id and the attempt's tag: executed at most once by the register,
  // whatever the line does. kUnsupported, unsent, when the register does not offer the
  // extension; kStale when the id went to another attempt (answer: see ClientSession).
  CallResult CallOnce(std::uint64_t id, std::uint64_t tag, std::string_view request);
  // What became of the attempt (id, tag): nothing when the register could not be asked (timed
  // out, line gone, no extension); otherwise its state and, when executed, its answer payload,
  // when stale the client's highest id at the register.
  struct Resolution {
    OnceState state = OnceState::kUnknown;
    std::string answer;
    std::uint64_t highest = 0;
  };
  std::optional<Resolution> Resolve(std::uint64_t id, std::uint64_t tag);

  // --- Block reads (kit/link_block.h) ---
  // Whether sessions ask for them.
  void SetBlockReads(bool wanted) { session_.SetBlockReads(wanted); }
  // The register of the current session offers them (meaningful after Connect).
  bool blocks_offered() const { return session_.blocks_offered(); }

  bool alive() const { return alive_; }
  // Why the line died, naming the port; empty while alive.
  std::string error() const;
  std::string name() const { return stream_->name(); }

  const ClientStats& stats() const { return session_.stats(); }
  const DecoderStats& decoder_stats() const { return session_.decoder_stats(); }
  const LinkTiming& timing() const { return session_.timing(); }

  // Closes the stream; later calls end with kDisconnected.
  void Close();

 private:
  CallResult Finish();  // runs the call begun on the session to its end
  bool Flush();
  // Waits for bytes until the session's next deadline or until `until`; false when the stream died.
  bool Pump(std::uint32_t until);

  std::unique_ptr<platform::ByteStream> stream_;
  platform::Clock& clock_;
  ClientSession session_;
  bool alive_ = true;
  std::vector<std::string> events_;
};

}  // namespace zuv::kit
