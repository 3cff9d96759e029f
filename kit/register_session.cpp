#include "kit/register_session.h"

#include <utility>

#include "kit/client_session.h"

namespace zuv::kit {

void RegisterSession::Send(FrameKind kind, std::uint8_t seq, const std::string& payload) {
  out_.push_back(EncodeFrame(kind, seq, payload));
  stats_.bytes_sent += out_.back().size();
}

std::optional<RegisterSession::Request> RegisterSession::OnFrame(const Frame& f, std::uint32_t now) {
  switch (f.kind) {
    case FrameKind::kConnect:
      // A new session: what the previous one executed stays executed, but its numbering is
      // forgotten, so the new client's first request is never mistaken for a repeat.
      in_session_ = true;
      last_seq_.reset();
      executing_ = false;
      stored_answer_.clear();
      ++stats_.connects;
      Send(FrameKind::kConnected, 0, f.payload);
      if (event_in_flight_) {
        event_in_flight_ = false;  // renumbered and sent again under the new session
        event_tries_ = 0;
      }
      event_seq_ = 0;
      SendEvent(now);
      return std::nullopt;
    case FrameKind::kRequest:
      if (!in_session_) {
        ++stats_.no_session;
        Send(FrameKind::kNoSession, f.seq, {});
        return std::nullopt;
      }
      if (last_seq_ && *last_seq_ == f.seq) {
        if (executing_) {
          Send(FrameKind::kWorking, f.seq, {});
        } else {
          ++stats_.repeats_answered;
          Send(FrameKind::kAnswer, f.seq, stored_answer_);
        }
        return std::nullopt;
      }
      last_seq_ = f.seq;
      executing_ = true;
      ++stats_.executed;
      return Request{f.seq, f.payload};
    case FrameKind::kEventAck:
      if (event_in_flight_ && f.seq == event_seq_) {
        event_in_flight_ = false;
        events_.pop_front();
        ++event_seq_;
        SendEvent(now);
      }
      return std::nullopt;
    default:
      // Frames only a register sends: noise that happened to pass the checks, or an echo.
      return std::nullopt;
  }
}

void RegisterSession::Working() {
  if (executing_ && last_seq_) Send(FrameKind::kWorking, *last_seq_, {});
}

void RegisterSession::Answer(std::uint8_t seq, std::string payload) {
  if (!executing_ || !last_seq_ || *last_seq_ != seq) return;
  executing_ = false;
  stored_answer_ = std::move(payload);
  Send(FrameKind::kAnswer, *last_seq_, stored_answer_);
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
