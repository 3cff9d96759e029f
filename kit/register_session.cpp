#include "kit/register_session.h"

#include <utility>

#include "kit/client_session.h"

namespace zuv::kit {

void RegisterSession::Send(FrameKind kind, std::uint8_t seq, const std::string& payload) {
  out_.push_back(EncodeFrame(kind, seq, payload));
  stats_.bytes_sent += out_.back().size();
}

namespace {

// CONNECT payload: a 4-byte nonce and the version byte; versions 2 and 3 add the client's
// identity. Version 3 clients tag their request ids (ONCE and RESOLVE carry a tag after the id).
constexpr std::size_t kNonceSize = 4;
constexpr std::uint8_t kOnceVersion = 2;
constexpr std::uint8_t kTaggedVersion = 3;
// Version 4: no identity; the client asks for the extensions that need none (block reads).
constexpr std::uint8_t kBlocksVersion = 4;
// The byte a register with the extension adds to its CONNECTED echo: bit 0, exactly once; bit 1,
// tagged ids (only to a version 3 CONNECT).
constexpr char kOnceOffered = 0x01;
constexpr char kTagsOffered = 0x02;
// Bit 2: block reads, to a client of version 3 or 4 (one of version 3 from before block reads
// looks at bits 0 and 1 only).
constexpr char kBlocksOffered = 0x04;

}  // namespace

void RegisterSession::Store(FrameKind kind, std::uint8_t seq, std::string payload) {
  executing_ = false;
  executing_once_.reset();
  stored_kind_ = kind;
  stored_answer_ = std::move(payload);
  Send(stored_kind_, seq, stored_answer_);
}

std::optional<RegisterSession::Request> RegisterSession::OnFrame(const Frame& f, std::uint32_t now) {
  switch (f.kind) {
    case FrameKind::kConnect:
      OnConnect(f, now);
      return std::nullopt;
    case FrameKind::kRequest:
    case FrameKind::kOnce:
    case FrameKind::kResolve:
      return OnRequest(f);
    case FrameKind::kEventAck:
      OnEventAck(f, now);
      return std::nullopt;
    default:
      // Frames only a register sends: noise that happened to pass the checks, or an echo.
      return std::nullopt;
  }
}

void RegisterSession::OnConnect(const Frame& f, std::uint32_t now) {
  // A new session: what the previous one executed stays executed, but its numbering is
  // forgotten, so the new client's first request is never mistaken for a repeat.
  in_session_ = true;
  last_seq_.reset();
  executing_ = false;
  executing_once_.reset();
  stored_answer_.clear();
  identity_.reset();
  tagged_ = false;
  ++stats_.connects;
  std::string reply = f.payload;
  std::size_t at = kNonceSize + 1;
  std::uint64_t identity = 0;
  const std::uint8_t version = f.payload.size() > kNonceSize ? static_cast<std::uint8_t>(f.payload[kNonceSize]) : 0;
  char offered = 0;
  if (ledger_ && f.payload.size() == kNonceSize + 1 + 8 && (version == kOnceVersion || version == kTaggedVersion) &&
      GetU64(f.payload, &at, &identity)) {
    identity_ = identity;
    tagged_ = version == kTaggedVersion;
    ledger_->Meet(identity);
    offered = static_cast<char>(kOnceOffered | (tagged_ ? kTagsOffered : 0));
  }
  const bool asks_blocks = (version == kTaggedVersion && f.payload.size() == kNonceSize + 1 + 8) ||
                           (version == kBlocksVersion && f.payload.size() == kNonceSize + 1);
  if (block_reads_ && asks_blocks) offered = static_cast<char>(offered | kBlocksOffered);
  if (offered != 0) reply.push_back(offered);
  Send(FrameKind::kConnected, 0, reply);
  if (event_in_flight_) {
    event_in_flight_ = false;  // renumbered and sent again under the new session
    event_tries_ = 0;
  }
  event_seq_ = 0;
  SendEvent(now);
}

std::optional<RegisterSession::Request> RegisterSession::OnRequest(const Frame& f) {
  const bool extension = f.kind != FrameKind::kRequest;
  // A register without the extension does not know these kinds: noise to it.
  if (extension && !ledger_) return std::nullopt;
  if (!in_session_ || (extension && !identity_)) {
    ++stats_.no_session;
    Send(FrameKind::kNoSession, f.seq, {});
    return std::nullopt;
  }
  if (last_seq_ && *last_seq_ == f.seq) {
    if (executing_) {
      Send(FrameKind::kWorking, f.seq, {});
    } else {
      ++stats_.repeats_answered;
      Send(stored_kind_, f.seq, stored_answer_);
    }
    return std::nullopt;
  }
  if (f.kind == FrameKind::kRequest) {
    last_seq_ = f.seq;
    executing_ = true;
    executing_once_.reset();
    ++stats_.executed;
    return Request{f.seq, f.payload, std::nullopt};
  }
  std::size_t at = 0;
  std::uint64_t id = 0;
  std::uint64_t tag = 0;  // untagged sessions: the tag of requests from before tags
  if (!GetU64(f.payload, &at, &id)) return std::nullopt;  // malformed: dropped like noise
  if (tagged_ && !GetU64(f.payload, &at, &tag)) return std::nullopt;
  if (f.kind == FrameKind::kResolve) {
    if (at == f.payload.size()) OnResolve(f.seq, id, tag);
    return std::nullopt;
  }
  return OnOnce(f.seq, id, tag, f.payload.substr(at));
}

void RegisterSession::OnResolve(std::uint8_t seq, std::uint64_t id, std::uint64_t tag) {
  ++stats_.resolves;
  std::string answer;
  const OnceState state = ledger_->Resolve(*identity_, id, tag, &answer);
  last_seq_ = seq;
  std::string payload(1, static_cast<char>(state));
  if (state == OnceState::kExecuted) payload += answer;
  if (state == OnceState::kStale) {
    // A client from before tags cannot read this state; to it the attempt is unknown.
    payload = tagged_ ? StalePayload(ledger_->Highest(*identity_)) : std::string(1, static_cast<char>(OnceState::kUnknown));
  }
  Store(FrameKind::kResolved, seq, std::move(payload));
}

std::optional<RegisterSession::Request> RegisterSession::OnOnce(std::uint8_t seq, std::uint64_t id, std::uint64_t tag,
                                                                std::string payload) {
  std::string answer;
  switch (ledger_->Check(*identity_, id, tag, &answer)) {
    case OnceLedger::Verdict::kExecuted:
      ++stats_.repeats_answered;
      last_seq_ = seq;
      Store(FrameKind::kAnswer, seq, std::move(answer));
      return std::nullopt;
    case OnceLedger::Verdict::kStale:
      ++stats_.once_refused;
      if (tagged_) {
        // Another attempt had this id: the client moves past the highest id and asks again.
        last_seq_ = seq;
        Store(FrameKind::kResolved, seq, StalePayload(ledger_->Highest(*identity_)));
      }
      return std::nullopt;
    case OnceLedger::Verdict::kRefused:
      // Closed by a RESOLVE (a copy that was on its way): never executed now, and nothing
      // to answer; the client no longer waits for it.
      ++stats_.once_refused;
      return std::nullopt;
    case OnceLedger::Verdict::kNew: break;
  }
  last_seq_ = seq;
  executing_ = true;
  executing_once_ = OnceAttempt{id, tag};
  ++stats_.executed;
  return Request{seq, std::move(payload), id};
}

void RegisterSession::OnEventAck(const Frame& f, std::uint32_t now) {
  if (event_in_flight_ && f.seq == event_seq_) {
    event_in_flight_ = false;
    events_.pop_front();
    ++event_seq_;
    SendEvent(now);
  }
}

void RegisterSession::Working() {
  if (executing_ && last_seq_) Send(FrameKind::kWorking, *last_seq_, {});
}

void RegisterSession::Answer(std::uint8_t seq, std::string payload) {
  if (!executing_ || !last_seq_) return;
  // An executed ONCE request is kept whatever happens to its answer: a later RESOLVE must
  // learn that it was executed.
  if (executing_once_ && ledger_ && identity_)
    ledger_->Record(*identity_, executing_once_->id, executing_once_->tag, payload);
  if (*last_seq_ != seq) return;
  Store(FrameKind::kAnswer, seq, std::move(payload));
}

void RegisterSession::QueueEvent(std::string payload, std::uint32_t now) {
  events_.push_back(std::move(payload));
  SendEvent(now);
}

void RegisterSession::SendEvent(std::uint32_t now) {
  if (!in_session_ || event_in_flight_ || events_.empty()) return;
  event_in_flight_ = true;
  event_tries_ = 1;
  event_sent_at_ = now;
  ++stats_.events_sent;
  Send(FrameKind::kEvent, event_seq_, events_.front());
}

std::optional<std::uint32_t> RegisterSession::NextDeadline() const {
  if (!event_in_flight_) return std::nullopt;
  return event_sent_at_ + timing_.WireMs(events_.front().size() + kFrameOverhead) + timing_.answer_ms;
}

void RegisterSession::OnTime(std::uint32_t now) {
  auto at = NextDeadline();
  if (!at || !TimeReached(now, *at)) return;
  if (event_tries_ >= timing_.max_tries) {
    // The client is not listening; give the event up rather than hold every later one.
    ++stats_.events_dropped;
    event_in_flight_ = false;
    events_.pop_front();
    ++event_seq_;
    SendEvent(now);
    return;
  }
  ++event_tries_;
  event_sent_at_ = now;
  Send(FrameKind::kEvent, event_seq_, events_.front());
}

std::vector<std::string> RegisterSession::TakeFrames() { return std::exchange(out_, {}); }

}  // namespace zuv::kit
