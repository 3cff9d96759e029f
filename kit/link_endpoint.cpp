/*
 * The blocking client end of the link: ClientSession builds and times each call, and this class
 * moves its bytes over a ByteStream. Call, CallOnce, Resolve and Connect each start a call on the
 * session, then Finish flushes the queued frames and pumps the stream until the session's outcome
 * is no longer pending. Pump reads until the earlier of the session's next deadline and the
 * caller's limit, passes the bytes and the time to the session, moves any events to a bounded
 * queue, then sends whatever the session queued. Once a write fails, the stream closes or Close is
 * called, alive_ stays false and every later call fails at once.
 */
#include "kit/link_endpoint.h"

#include <climits>
#include <random>
#include <utility>

namespace zuv::kit {
namespace {

std::uint32_t PickSeed(std::uint32_t seed) {
  if (seed != 0) return seed;
  std::random_device rd;
  // Setting the low bit means a random seed is never 0, the value that asks for a random seed.
  return rd() | 1u;
}

}  // namespace

LinkEndpoint::LinkEndpoint(std::unique_ptr<platform::ByteStream> stream, LinkTiming timing, platform::Clock& clock,
                           std::uint32_t nonce_seed)
    : stream_(std::move(stream)), clock_(clock), session_(timing, PickSeed(nonce_seed)) {}

// Only the stream is closed here; the session is not told, since it is being destroyed with the
// endpoint.
LinkEndpoint::~LinkEndpoint() { stream_->Close(); }

void LinkEndpoint::Close() {
  stream_->Close();
  alive_ = false;
  session_.OnDisconnected();
}

std::string LinkEndpoint::error() const { return alive_ ? std::string() : stream_->error(); }

bool LinkEndpoint::Flush() {
  for (const auto& frame : session_.TakeFrames()) {
    // The first failed write marks the line dead and drops the rest of this batch.
    if (stream_->Write(frame) != platform::IoStatus::kOk) {
      alive_ = false;
      session_.OnDisconnected();
      return false;
    }
  }
  return true;
}

bool LinkEndpoint::Pump(std::uint32_t until) {
  std::uint32_t now = clock_.TickCount();
  std::uint32_t wake = until;
  // Wake at the earlier of the session's deadline and until, so retransmits and timeouts are
  // handled on time.
  if (auto d = session_.NextDeadline(); d && !TimeReached(*d, wake)) wake = *d;
  // Unsigned subtraction gives the right wait even when the tick count wraps, as long as wake has
  // not been reached.
  std::uint32_t wait = TimeReached(now, wake) ? 0 : wake - now;
  std::string bytes;
  auto st = stream_->Read(&bytes, 4096, wait);
  // Read again because the read may have blocked for up to wait; the session must see the time the
  // bytes arrived.
  now = clock_.TickCount();
  if (st == platform::IoStatus::kClosed) {
    alive_ = false;
    session_.OnDisconnected();
    return false;
  }
  // A status other than kOk or kClosed feeds no bytes, but OnTime still runs so deadlines fire.
  if (st == platform::IoStatus::kOk) session_.OnBytes(bytes, now);
  session_.OnTime(now);
  // Bounded like the session's own queue: events nobody polls for do not pile up.
  for (auto& e : session_.TakeEvents())
    if (events_.size() < ClientSession::kMaxQueuedEvents) events_.push_back(std::move(e));
  // Sends any acknowledgements or retransmits the session queued while handling the bytes and the
  // time.
  return Flush();
}

CallResult LinkEndpoint::Call(std::string_view request) {
  if (!alive_) return {CallOutcome::kDisconnected, {}};
  session_.Begin(std::string(request), clock_.TickCount());
  return Finish();
}

CallResult LinkEndpoint::Finish() {
  if (!Flush()) return {CallOutcome::kDisconnected, {}};
  while (session_.outcome() == CallOutcome::kPending) {
    // The session's own deadlines bound the wait; the far limit only keeps Pump's arithmetic
    // in range.
    if (!Pump(clock_.TickCount() + timing().HardBoundMs())) return {CallOutcome::kDisconnected, {}};
  }
  CallResult r;
  r.outcome = session_.outcome();
  // A stale outcome keeps its answer, which holds the stale payload.
  if (r.outcome == CallOutcome::kAnswered || r.outcome == CallOutcome::kStale) r.answer = session_.answer();
  return r;
}

Reply LinkEndpoint::Ask(Op op, const Items& items) { return ToReply(Call(EncodeRequest(op, items))); }

Reply LinkEndpoint::ToReply(const CallResult& c) {
  Reply r;
  switch (c.outcome) {
    case CallOutcome::kAnswered: {
      auto decoded = DecodeAnswer(c.answer);
      auto code = decoded ? IntAt(*decoded, 0) : std::nullopt;
      // The first item must be an integer that fits in int32. Otherwise the whole answer counts as
      // bad and no items are returned.
      if (!code || *code < INT32_MIN || *code > INT32_MAX) {
        r.code = kCodeBadAnswer;
      } else {
        r.code = static_cast<std::int32_t>(*code);
        r.items = std::move(*decoded);
      }
      break;
    }
    case CallOutcome::kDisconnected: r.code = kCodeDisconnected; break;
    case CallOutcome::kUnsupported:
    // Both mean the request was never carried out as sent.
    case CallOutcome::kStale: r.code = kCodeNotSent; break;
    case CallOutcome::kTooLong: r.code = kCodeTooLong; break;
    default: r.code = kCodeTimedOut; break;
  }
  return r;
}

CallResult LinkEndpoint::CallOnce(std::uint64_t id, std::uint64_t tag, std::string_view request) {
  if (!alive_) return {CallOutcome::kDisconnected, {}};
  session_.BeginOnce(id, tag, std::string(request), clock_.TickCount());
  return Finish();
}

std::optional<LinkEndpoint::Resolution> LinkEndpoint::Resolve(std::uint64_t id, std::uint64_t tag) {
  if (!alive_) return std::nullopt;
  session_.BeginResolve(id, tag, clock_.TickCount());
  CallResult c = Finish();
  if (c.outcome != CallOutcome::kAnswered || c.answer.empty()) return std::nullopt;
  const auto state = static_cast<std::uint8_t>(c.answer[0]);
  // The first byte of the answer is the attempt's state. Any value above kStale is not a state.
  if (state > static_cast<std::uint8_t>(OnceState::kStale)) return std::nullopt;  // not a state: not an answer
  Resolution r;
  r.state = static_cast<OnceState>(state);
  // An executed attempt's answer payload follows its state byte.
  if (r.state == OnceState::kExecuted) r.answer = c.answer.substr(1);
  if (r.state == OnceState::kStale && !ParseStalePayload(c.answer, &r.highest)) return std::nullopt;
  return r;
}

bool LinkEndpoint::Connect() {
  if (!alive_) return false;
  session_.BeginConnect(clock_.TickCount());
  return Finish().outcome == CallOutcome::kAnswered;
}

std::vector<std::string> LinkEndpoint::Poll(std::uint32_t timeout_ms) {
  // The deadline is fixed at entry, so repeated pumps together wait at most timeout_ms.
  const std::uint32_t until = clock_.TickCount() + timeout_ms;
  // Events already queued skip the wait entirely. The loop also ends when the line dies.
  while (alive_ && events_.empty()) {
    if (!Pump(until)) break;
    if (TimeReached(clock_.TickCount(), until)) break;
  }
  // Returns the queued events and leaves the queue empty.
  return std::exchange(events_, {});
}

}  // namespace zuv::kit
