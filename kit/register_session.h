#pragma once
// The register end of the link as a pure state machine. It executes each request once: a
// request that arrives again with the sequence number of the last one is answered from the
// stored answer (or with WORKING while it still executes), never executed a second time. It
// also sends events and repeats each until the client acknowledges it.
//
// Given a ledger, it also offers the exactly-once extension to clients that name themselves in
// CONNECT: ONCE requests are executed at most once per client and request id across sessions
// (the ledger outlives the session), and RESOLVE is answered from the ledger. Clients that tag
// their ids (CONNECT version 3) are told when an id was used by another attempt (stale); those
// from before tags (version 2) are served as they always were. Without a ledger it behaves as
// a register that does not know the extension.
//
// It offers block reads (kit/link_block.h) when told to (OfferBlockReads) to clients that ask
// for them in CONNECT; they are plain requests, executed by the owner like any other.
//
// The owner executes requests itself, between OnFrame and Answer, so it can tell the client
// WORKING first when an operation takes long:
//
//   if (auto req = session.OnFrame(frame, now)) {
//     if (slow) { session.Working(); send(session.TakeFrames()); }
//     session.Answer(req->seq, Execute(req->payload));
//   }
//   send(session.TakeFrames());
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kit/link_frame.h"
#include "kit/link_timing.h"
#include "kit/once_ledger.h"

namespace zuv::kit {

struct RegisterStats {
  std::uint64_t executed = 0;          // requests handed out for execution
  std::uint64_t repeats_answered = 0;  // repeated requests answered from the store
  std::uint64_t no_session = 0;        // requests refused because no session was started
  std::uint64_t connects = 0;
  std::uint64_t once_refused = 0;      // ONCE requests closed or forgotten: not executed
  std::uint64_t resolves = 0;
  std::uint64_t events_sent = 0;       // first transmissions of events
  std::uint64_t events_dropped = 0;    // events given up unacknowledged
  std::uint64_t bytes_sent = 0;
};

class RegisterSession {
 public:
  // ledger: where executed ONCE requests are kept, or null (no extension). REQUIRES: it
  // outlives the session; the owner serialises OnFrame and Answer with any other use of it.
  explicit RegisterSession(LinkTiming timing, OnceLedger* ledger = nullptr) : timing_(timing), ledger_(ledger) {}

  struct Request {
    std::uint8_t seq = 0;
    std::string payload;
    std::optional<std::uint64_t> once_id;  // a ONCE request: its answer goes into the ledger
  };

  // Whether the next CONNECTs are told that block reads are offered.
  void OfferBlockReads(bool offered) { block_reads_ = offered; }

  // Handles one frame from the client. Returns the request to execute when it is new; the
  // caller then calls Answer (after Working if it likes) before the next OnFrame.
  std::optional<Request> OnFrame(const Frame& f, std::uint32_t now);
  // Tells the client that the request being executed will take a while.
  void Working();
  // Stores and sends the answer to request seq. Ignored when a newer request has arrived since
  // (the client gave that one up; its execution stands, its answer is lost).
  void Answer(std::uint8_t seq, std::string payload);

  // Queues an event; it is sent once a session exists and the previous event was acknowledged.
  void QueueEvent(std::string payload, std::uint32_t now);
  // Repeats an unacknowledged event when its time has come.
  void OnTime(std::uint32_t now);
  std::optional<std::uint32_t> NextDeadline() const;

  // Frames to send, in order, each as one string. Empties the queue.
  std::vector<std::string> TakeFrames();

  const RegisterStats& stats() const { return stats_; }

 private:
  // The steps of OnFrame, one per kind of frame from the client.
  void OnConnect(const Frame& f, std::uint32_t now);
  // REQUEST, ONCE and RESOLVE: refused outside a session, repeats answered from the store.
  std::optional<Request> OnRequest(const Frame& f);
  void OnResolve(std::uint8_t seq, std::uint64_t id, std::uint64_t tag);
  // A new ONCE request (payload without its id and tag): executed unless the ledger knows it.
  std::optional<Request> OnOnce(std::uint8_t seq, std::uint64_t id, std::uint64_t tag, std::string payload);
  void OnEventAck(const Frame& f, std::uint32_t now);

  void Send(FrameKind kind, std::uint8_t seq, const std::string& payload);
  void SendEvent(std::uint32_t now);

  void Store(FrameKind kind, std::uint8_t seq, std::string payload);

  LinkTiming timing_;
  OnceLedger* ledger_;
  bool in_session_ = false;
  bool block_reads_ = false;
  std::optional<std::uint64_t> identity_;  // the client's, when it asked for the extension
  bool tagged_ = false;                    // its ONCE and RESOLVE carry a tag after the id
  std::optional<std::uint8_t> last_seq_;  // the request last handed out in this session
  bool executing_ = false;
  struct OnceAttempt {
    std::uint64_t id = 0;
    std::uint64_t tag = 0;
  };
  std::optional<OnceAttempt> executing_once_;
  FrameKind stored_kind_ = FrameKind::kAnswer;
  std::string stored_answer_;

  std::deque<std::string> events_;
  bool event_in_flight_ = false;
  std::uint8_t event_seq_ = 0;
  int event_tries_ = 0;
  std::uint32_t event_sent_at_ = 0;

  std::vector<std::string> out_;
  RegisterStats stats_;
};

}  // namespace zuv::kit
