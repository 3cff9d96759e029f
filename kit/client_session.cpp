#include "kit/client_session.h"

#include <utility>

#include "kit/once_ledger.h"

namespace zuv::kit {
namespace {

constexpr std::uint8_t kLinkVersion = 1;
// CONNECT with the client's identity, and request ids tagged per attempt. (Version 2, the same
// without tags, is what clients from before tags send; registers still serve it.)
constexpr std::uint8_t kTaggedVersion = 3;
// CONNECT without an identity that asks for the extensions that need none (block reads).
constexpr std::uint8_t kBlocksVersion = 4;
// The byte a register with an extension adds: bit 0 exactly once, bit 1 tagged ids, bit 2 block
// reads.
constexpr char kOnceOffered = 0x03;
constexpr char kBlocksOffered = 0x04;

// The later of two times on the wrapping clock.
std::uint32_t Later(std::uint32_t a, std::uint32_t b) { return TimeReached(a, b) ? a : b; }

}  // namespace

ClientSession::ClientSession(LinkTiming timing, std::uint32_t nonce_seed)
    : timing_(timing), decoder_(timing.gap_ms), nonce_state_(nonce_seed | 1u) {}

void ClientSession::Send(FrameKind kind, std::uint8_t seq, std::string_view payload) {
  out_.push_back(EncodeFrame(kind, seq, payload));
  stats_.bytes_sent += out_.back().size();
}

void ClientSession::NewConnectPayload() {
  // xorshift: a fresh nonce per session, so a CONNECTED left over from an earlier attempt is
  // not taken for the answer to this one.
  nonce_state_ ^= nonce_state_ << 13;
  nonce_state_ ^= nonce_state_ >> 17;
  nonce_state_ ^= nonce_state_ << 5;
  connect_payload_ = {static_cast<char>(nonce_state_ >> 24), static_cast<char>(nonce_state_ >> 16),
                      static_cast<char>(nonce_state_ >> 8), static_cast<char>(nonce_state_),
                      static_cast<char>(identity_ ? kTaggedVersion : blocks_wanted_ ? kBlocksVersion : kLinkVersion)};
  if (identity_) PutU64(*identity_, &connect_payload_);
}

void ClientSession::SetIdentity(std::uint64_t identity) {
  if (identity_ == identity) return;
  identity_ = identity;
  // A session started without it (or with another) cannot carry the extension: the next call
  // starts a new one.
  if (connected_ && state_ == State::kIdle) connected_ = false;
}

void ClientSession::SetBlockReads(bool wanted) {
  if (blocks_wanted_ == wanted) return;
  blocks_wanted_ = wanted;
  if (connected_ && state_ == State::kIdle) connected_ = false;
}

void ClientSession::SendConnect(std::uint32_t now) {
  if (tries_ > 0) ++stats_.retransmissions;
  ++tries_;
  Send(FrameKind::kConnect, 0, connect_payload_);
  sent_at_ = now;
  sent_len_ = static_cast<std::uint32_t>(connect_payload_.size() + kFrameOverhead);
  rx_seen_since_send_ = false;
}

void ClientSession::SendRequest(std::uint32_t now) {
  if (tries_ > 0) ++stats_.retransmissions;
  ++tries_;
  ++stats_.requests_sent;
  Send(call_kind_, seq_, request_);
  sent_at_ = now;
  sent_len_ = static_cast<std::uint32_t>(request_.size() + kFrameOverhead);
  rx_seen_since_send_ = false;
}

void ClientSession::Begin(std::string request, std::uint32_t now) {
  BeginCall(FrameKind::kRequest, std::move(request), now);
}

void ClientSession::BeginOnce(std::uint64_t id, std::uint64_t tag, std::string request, std::uint32_t now) {
  std::string wire;
  PutU64(id, &wire);
  PutU64(tag, &wire);
  BeginCall(FrameKind::kOnce, wire + request, now);
}

void ClientSession::BeginResolve(std::uint64_t id, std::uint64_t tag, std::uint32_t now) {
  std::string wire;
  PutU64(id, &wire);
  PutU64(tag, &wire);
  BeginCall(FrameKind::kResolve, std::move(wire), now);
}

void ClientSession::BeginCall(FrameKind kind, std::string wire, std::uint32_t now) {
  ++stats_.calls;
  call_kind_ = kind;
  request_ = std::move(wire);
  answer_.clear();
  outcome_ = CallOutcome::kPending;
  const std::uint32_t longest = timing_.WireMs(kMaxPayload + kFrameOverhead);
  const std::uint32_t per_try = timing_.WireMs(request_.size() + kFrameOverhead) + timing_.answer_ms + timing_.gap_ms;
  deadline_ = now + 2u * static_cast<std::uint32_t>(timing_.max_tries) * per_try + longest + timing_.gap_ms;
  connects_in_call_ = 0;
  extended_ = false;
  connect_only_ = false;
  tries_ = 0;
  if (request_.size() > kMaxPayload) {
    Finish(CallOutcome::kTooLong);
    return;
  }
  if (connected_) {
    StartRequest(now);
  } else {
    state_ = State::kConnecting;
    ++connects_in_call_;
    NewConnectPayload();
    SendConnect(now);
  }
}

void ClientSession::StartRequest(std::uint32_t now) {
  if (call_kind_ != FrameKind::kRequest && !once_) {
    Finish(CallOutcome::kUnsupported);
    return;
  }
  state_ = State::kRequesting;
  tries_ = 0;
  seq_ = next_seq_++;
  SendRequest(now);
}

void ClientSession::BeginConnect(std::uint32_t now) {
  if (connected_) {
    ++stats_.calls;
    answer_.clear();
    outcome_ = CallOutcome::kAnswered;
    return;
  }
  Begin(std::string(), now);
  connect_only_ = true;
}

void ClientSession::Finish(CallOutcome outcome) {
  state_ = State::kIdle;
  outcome_ = outcome;
  if (outcome == CallOutcome::kTimedOut) ++stats_.timeouts;
}

std::uint32_t ClientSession::RetransmitAt() const {
  std::uint32_t at = sent_at_ + timing_.WireMs(sent_len_) + timing_.answer_ms;
  // Bytes still arriving may be the answer: wait until the line has been quiet for a gap.
  if (rx_seen_since_send_) at = Later(at, last_rx_at_ + timing_.gap_ms);
  return at;
}

std::uint32_t ClientSession::PollAt() const {
  // As for a retransmission: bytes still arriving may be the answer (a long one takes seconds
  // at 9600 baud), and asking again meanwhile would only queue another copy of it.
  return rx_seen_since_send_ ? Later(poll_at_, last_rx_at_ + timing_.gap_ms) : poll_at_;
}

std::optional<std::uint32_t> ClientSession::NextDeadline() const {
  std::optional<std::uint32_t> next;
  auto consider = [&next](std::uint32_t t) {
    if (!next || !TimeReached(t, *next)) next = t;
  };
  switch (state_) {
    case State::kIdle: break;
    case State::kConnecting:
    case State::kRequesting:
      consider(RetransmitAt());
      consider(deadline_);
      break;
    case State::kWorking:
      consider(PollAt());
      consider(deadline_);
      break;
  }
  if (decoder_.receiving()) consider(decoder_.stall_deadline());
  return next;
}

void ClientSession::OnBytes(std::string_view bytes, std::uint32_t now) {
  if (bytes.empty()) return;
  stats_.bytes_received += bytes.size();
  last_rx_at_ = now;
  rx_seen_since_send_ = true;
  decoder_.Push(bytes, now);
  Frame f;
  while (decoder_.Next(&f, now)) Handle(f, now);
}

void ClientSession::Handle(const Frame& f, std::uint32_t now) {
  bool taken = false;
  switch (f.kind) {
    case FrameKind::kEvent: taken = TakeEvent(f); break;
    case FrameKind::kConnected: taken = TakeConnected(f, now); break;
    case FrameKind::kAnswer:
    case FrameKind::kResolved: taken = TakeAnswer(f); break;
    case FrameKind::kWorking: taken = TakeWorking(f, now); break;
    case FrameKind::kNoSession: taken = TakeNoSession(f, now); break;
    default: break;
  }
  if (!taken) ++stats_.stale_frames;
}

bool ClientSession::ForPendingCall(const Frame& f) const {
  return (state_ == State::kRequesting || state_ == State::kWorking) && f.seq == seq_;
}

bool ClientSession::TakeEvent(const Frame& f) {
  // Before the session exists an event may belong to the previous one; the register sends it
  // again, renumbered, once the session is up.
  if (!connected_) return false;
  // Acknowledge every copy (the first acknowledgement may have been lost); hand out one.
  Send(FrameKind::kEventAck, f.seq, {});
  if (!last_event_seq_ || *last_event_seq_ != f.seq) {
    last_event_seq_ = f.seq;
    if (events_.size() >= kMaxQueuedEvents) {
      ++stats_.events_dropped;
    } else {
      events_.push_back(f.payload);
      ++stats_.events;
    }
  }
  return true;
}

bool ClientSession::TakeConnected(const Frame& f, std::uint32_t now) {
  // The echo of our CONNECT; a register with the exactly-once extension adds one byte when we
  // asked for it. Tags are part of what we ask for: without them, no extension.
  const bool plain = f.payload == connect_payload_;
  const bool flagged = (identity_ || blocks_wanted_) && f.payload.size() == connect_payload_.size() + 1 &&
                       f.payload.compare(0, connect_payload_.size(), connect_payload_) == 0;
  const bool offered = identity_ && flagged && (f.payload.back() & kOnceOffered) == kOnceOffered;
  const bool blocks = blocks_wanted_ && flagged && (f.payload.back() & kBlocksOffered) != 0;
  if (state_ != State::kConnecting || !(plain || flagged)) return false;
  connected_ = true;
  once_ = offered;
  blocks_ = blocks;
  ++stats_.connects;
  next_seq_ = 0;
  last_event_seq_.reset();
  if (connect_only_) {
    Finish(CallOutcome::kAnswered);
  } else {
    StartRequest(now);
  }
  return true;
}

bool ClientSession::TakeAnswer(const Frame& f) {
  // An answer is taken only for the pending call, of the kind that call expects: never a
  // RESOLVED for a request, nor an ANSWER for a question about an earlier one. A ONCE is also
  // ended by a RESOLVED that says its id is stale, and by nothing else of that kind.
  if (!ForPendingCall(f)) return false;
  if ((f.kind == FrameKind::kResolved) == (call_kind_ == FrameKind::kResolve)) {
    answer_ = f.payload;
    Finish(CallOutcome::kAnswered);
    return true;
  }
  std::uint64_t highest = 0;
  if (call_kind_ == FrameKind::kOnce && ParseStalePayload(f.payload, &highest)) {
    answer_ = f.payload;
    Finish(CallOutcome::kStale);
    return true;
  }
  return false;
}

bool ClientSession::TakeWorking(const Frame& f, std::uint32_t now) {
  if (!ForPendingCall(f)) return false;
  if (!extended_) {
    extended_ = true;
    deadline_ += timing_.working_ms;
  }
  state_ = State::kWorking;
  poll_at_ = now + timing_.working_poll_ms;
  return true;
}

bool ClientSession::TakeNoSession(const Frame& f, std::uint32_t now) {
  if (!ForPendingCall(f)) {
    if (connected_ && state_ == State::kIdle) connected_ = false;
    return false;
  }
  // The register lost our session (it restarted) and did not execute the request: start a new
  // session and send the request again under it.
  connected_ = false;
  if (connects_in_call_ >= timing_.max_tries) {
    Finish(CallOutcome::kTimedOut);
    return true;
  }
  ++connects_in_call_;
  state_ = State::kConnecting;
  tries_ = 0;
  NewConnectPayload();
  SendConnect(now);
  return true;
}

void ClientSession::OnTime(std::uint32_t now) {
  Frame f;
  while (decoder_.Next(&f, now)) Handle(f, now);
  switch (state_) {
    case State::kIdle: return;
    case State::kConnecting:
    case State::kRequesting:
      if (TimeReached(now, deadline_)) {
        Finish(CallOutcome::kTimedOut);
        return;
      }
      if (TimeReached(now, RetransmitAt())) {
        if (tries_ >= timing_.max_tries) {
          Finish(CallOutcome::kTimedOut);
        } else if (state_ == State::kConnecting) {
          SendConnect(now);
        } else {
          SendRequest(now);
        }
      }
      return;
    case State::kWorking:
      if (TimeReached(now, deadline_)) {
        Finish(CallOutcome::kTimedOut);
        return;
      }
      if (TimeReached(now, PollAt())) {
        // The answer may have been lost: ask again (answered from the register's store).
        ++stats_.requests_sent;
        ++stats_.retransmissions;
        Send(call_kind_, seq_, request_);
        poll_at_ = now + timing_.working_poll_ms;
      }
      return;
  }
}

void ClientSession::OnDisconnected() {
  connected_ = false;
  decoder_.Reset();
  if (state_ != State::kIdle) Finish(CallOutcome::kDisconnected);
}

std::vector<std::string> ClientSession::TakeFrames() { return std::exchange(out_, {}); }
std::vector<std::string> ClientSession::TakeEvents() { return std::exchange(events_, {}); }

}  // namespace zuv::kit
