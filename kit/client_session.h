#pragma once
// The client end of the register link as a pure state machine: it is fed the bytes that
// arrived and the time, and produces the frames to send. One call at a time:
//
//   Begin(request) -> [connect if needed] -> REQUEST(seq) -> ANSWER(seq)      : kAnswered
//                                       \-> no answer after max_tries sends   : kTimedOut
//                                       \-> the stream died (OnDisconnected)  : kDisconnected
//
// Retransmitted requests keep their sequence number, so the register executes each request once
// and answers a repeat from its stored answer. Events from the register are acknowledged and
// handed out, each once, whether or not a call is in progress.
//
// Exactly-once extension (kit/once_ledger.h): a session given an identity asks for it in
// CONNECT (with tagged ids); when the register offers it (once_offered()), BeginOnce sends a
// request under a request id of the client's and the attempt's tag, which the register executes
// at most once across sessions, lines and restarts, and BeginResolve asks what became of an
// attempt. A register without the extension (or from before tags) answers CONNECT with a plain
// echo; calls that need it then end kUnsupported, unsent.
//
// Block reads (kit/link_block.h): a session that wants them (SetBlockReads) asks for them in
// CONNECT; blocks_offered() tells whether the register of the current session offers them. They
// are plain requests; a client that does not ask is never offered them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/link_frame.h"
#include "kit/link_timing.h"

namespace zuv::kit {

enum class CallOutcome {
  kPending,
  kAnswered,
  kTimedOut,
  kDisconnected,
  kIdle,
  kUnsupported,  // BeginOnce / BeginResolve on a session whose register does not offer the extension
  kTooLong,      // the request is longer than one frame carries: nothing was sent
  kStale,        // BeginOnce: the register gave the id to another attempt; nothing was executed,
                 // and answer() is the stale payload with the client's highest id there
                 // (ParseStalePayload): ask again under an id above it
};

struct ClientStats {
  std::uint64_t calls = 0;
  std::uint64_t requests_sent = 0;       // transmissions of REQUEST, first ones included
  std::uint64_t retransmissions = 0;     // of REQUEST and CONNECT
  std::uint64_t connects = 0;            // sessions started
  std::uint64_t timeouts = 0;
  std::uint64_t stale_frames = 0;        // answers to earlier requests, and other strays
  std::uint64_t events = 0;              // events handed out (repeats not counted)
  std::uint64_t events_dropped = 0;      // acknowledged but dropped: too many waiting
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
};

class ClientSession {
 public:
  // nonce_seed makes session nonces distinct between runs; tests pass a fixed value.
  ClientSession(LinkTiming timing, std::uint32_t nonce_seed);

  // Starts a call with request (a request payload, see link_message.h). REQUIRES: no call is
  // pending. A request longer than a frame's payload ends the call at once, kTooLong, unsent:
  // the length field could not say its size, and the register would read the bytes of such a
  // frame as further frames.
  void Begin(std::string request, std::uint32_t now);
  // Starts a call that only starts a session (at once kAnswered when one exists).
  void BeginConnect(std::uint32_t now);
  // The client's identity for the exactly-once extension, asked for from the next CONNECT on.
  void SetIdentity(std::uint64_t identity);
  // Whether the next session asks for block reads (the current one ends when this changes
  // between calls).
  void SetBlockReads(bool wanted);
  // A request under request id id (ids only grow, per identity) and tag (random per attempt,
  // not 0; kept with the id by whoever may resolve it later). Ends kAnswered with the answer of
  // its one execution, possibly an earlier copy's; kStale when the id went to another attempt;
  // kUnsupported when the session has no extension. REQUIRES: no call pending, an identity set.
  void BeginOnce(std::uint64_t id, std::uint64_t tag, std::string request, std::uint32_t now);
  // Asks what became of the attempt (id, tag). Ends kAnswered with answer() = the RESOLVED
  // payload: one state byte (OnceState), then the answer when executed, or the highest id when
  // stale.
  void BeginResolve(std::uint64_t id, std::uint64_t tag, std::uint32_t now);

  void OnBytes(std::string_view bytes, std::uint32_t now);
  // Lets time pass: retransmits, or ends the pending call with kTimedOut.
  void OnTime(std::uint32_t now);
  // The stream died: a pending call ends with kDisconnected and the session is forgotten.
  void OnDisconnected();

  // Frames to send, in order, each as one string. Empties the queue.
  std::vector<std::string> TakeFrames();

  // kPending while a call runs; its result once it ended; kIdle before the first call.
  CallOutcome outcome() const { return outcome_; }
  // The answer payload of the call that ended with kAnswered.
  const std::string& answer() const { return answer_; }

  // When the pending call gives up at the latest.
  std::uint32_t call_deadline() const { return deadline_; }

  // The time OnTime must be called by, when anything waits on the clock.
  std::optional<std::uint32_t> NextDeadline() const;

  // Event payloads received since the last call, in order. Empties the queue. At most
  // kMaxQueuedEvents wait: a register that floods the line with events costs the events beyond
  // that (acknowledged, counted in events_dropped), never unbounded memory.
  static constexpr std::size_t kMaxQueuedEvents = 256;
  std::vector<std::string> TakeEvents();

  bool connected() const { return connected_; }
  // The register of the current session offers the exactly-once extension.
  bool once_offered() const { return connected_ && once_; }
  // The register of the current session offers block reads.
  bool blocks_offered() const { return connected_ && blocks_; }
  const ClientStats& stats() const { return stats_; }
  const DecoderStats& decoder_stats() const { return decoder_.stats(); }
  const LinkTiming& timing() const { return timing_; }

 private:
  enum class State { kIdle, kConnecting, kRequesting, kWorking };

  void Send(FrameKind kind, std::uint8_t seq, std::string_view payload);
  void NewConnectPayload();
  void SendConnect(std::uint32_t now);
  void SendRequest(std::uint32_t now);
  void BeginCall(FrameKind kind, std::string wire, std::uint32_t now);
  void StartRequest(std::uint32_t now);  // the session exists: send the call's request
  void Finish(CallOutcome outcome);
  // One frame from the register; a frame none of the Take steps accepts counts as stale.
  void Handle(const Frame& f, std::uint32_t now);
  bool ForPendingCall(const Frame& f) const;  // of the sequence number of the call in progress
  bool TakeEvent(const Frame& f);
  bool TakeConnected(const Frame& f, std::uint32_t now);
  bool TakeAnswer(const Frame& f);  // ANSWER or RESOLVED
  bool TakeWorking(const Frame& f, std::uint32_t now);
  bool TakeNoSession(const Frame& f, std::uint32_t now);
  std::uint32_t RetransmitAt() const;
  std::uint32_t PollAt() const;  // kWorking: when to ask again

  LinkTiming timing_;
  FrameDecoder decoder_;
  State state_ = State::kIdle;
  CallOutcome outcome_ = CallOutcome::kIdle;
  bool connected_ = false;
  std::uint32_t nonce_state_;
  std::string connect_payload_;
  std::uint8_t next_seq_ = 0;
  std::uint8_t seq_ = 0;
  FrameKind call_kind_ = FrameKind::kRequest;  // kRequest, kOnce or kResolve
  std::string request_;                        // the payload as sent (ONCE, RESOLVE: id first)
  std::string answer_;
  std::optional<std::uint64_t> identity_;
  bool once_ = false;  // the current session's register offered the extension
  bool blocks_wanted_ = false;
  bool blocks_ = false;  // the current session's register offered block reads
  int tries_ = 0;          // transmissions in the current phase (connect or request)
  int connects_in_call_ = 0;
  bool extended_ = false;
  bool connect_only_ = false;  // the deadline already grew by working_ms in this call
  std::uint32_t sent_at_ = 0;
  std::uint32_t sent_len_ = 0;
  std::uint32_t deadline_ = 0;
  std::uint32_t poll_at_ = 0;  // kWorking: when to ask again
  bool rx_seen_since_send_ = false;
  std::uint32_t last_rx_at_ = 0;
  std::optional<std::uint8_t> last_event_seq_;
  std::vector<std::string> out_;
  std::vector<std::string> events_;
  ClientStats stats_;
};

// True when time a is at or after time b on the wrapping millisecond clock.
inline bool TimeReached(std::uint32_t now, std::uint32_t t) {
  return static_cast<std::int32_t>(now - t) >= 0;
}

}  // namespace zuv::kit
