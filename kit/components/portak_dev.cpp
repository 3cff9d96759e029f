#include "kit/components/portak_dev.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "common/app_frame.h"
#include "common/com_error.h"
#include "kit/link_block.h"

namespace zuv::kit {
namespace {

// Notify's ErrCode for a request the link or the register did not complete.
std::int16_t ErrCodeOf(const zuv::Status& failure) {
  const std::int32_t code = WireCode(failure);
  if (code >= INT16_MIN && code <= INT16_MAX && code != 0) return static_cast<std::int16_t>(code);
  return static_cast<std::int16_t>(kCodeBadAnswer);
}

// A request's name in messages: "request 7".
std::string RequestName(Op op) { return "request " + std::to_string(static_cast<int>(op)); }

// False for a request whose repetition after a lost line could change what the register does
// or delivers: it may have executed before the line went. The closure steps (a plain request
// only to a register without the exactly-once extension), a journal pull (it moves the
// transfer on), the next step of an article walk (it moves the register's position on: a
// repeat would skip an article), a detach (the line it would tell is gone).
bool RepeatableOnANewLine(Op op, const Items& items) {
  switch (op) {
    case Op::kFiscalClosure:
    case Op::kFiscalClosureEnd:
    case Op::kJournalNext:
    case Op::kDetach:
    case Op::kAppFrame:
      return false;
    case Op::kDbRequest:
      return !(IntAt(items, 0) == 3 && IntAt(items, 1) == 3113 && IntAt(items, 2) == 0);
    default:
      return true;
  }
}

}  // namespace

std::int32_t FrameCommandNumber(const std::string& frame) { return app_frame::CommandNumber(frame); }

Healing Healing::Quick() {
  Healing healing;
  healing.waits_ms = {0, 250, 750};
  healing.wait = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return healing;
}

PortakDev::PortakDev(platform::MessageLoop& loop, LineOpener opener) : loop_(loop), opener_(std::move(opener)) {}

PortakDev::~PortakDev() {
  channel_->client = nullptr;  // callbacks still queued on the loop find nobody
  worker_.reset();
  if (journal_) journal_->Close();
}

zuv::Status PortakDev::SetOnceJournal(std::shared_ptr<OnceJournal> journal) {
  if (journal_ && journal_ != journal) journal_->Close();
  journal_ = std::move(journal);
  return journal_->Load();
}

OnceJournal& PortakDev::once_journal() {
  if (!journal_) {
    journal_ = std::make_shared<OnceJournal>(std::make_unique<MemoryOnceStore>());
    zuv::IgnoreError(journal_->Load(), "a journal in memory always loads");
  }
  return *journal_;
}

bool PortakDev::Act::DoneBy(Op op) const {
  return lost_ && lost_->state == LostAct::State::kExecuted && lost_->op == op && lost_->answer.ok();
}

zuv::StatusOr<PortakDev::Act> PortakDev::BeginAct(const std::string& name) {
  Act act(*this, name);
  OnceJournal& journal = once_journal();
  std::optional<LostRequest> lost = journal.Lost(name);
  if (!lost) return act;
  const zuv::Status unresolved(zuv::StatusCode::kUnresolved,
                               journal.name() + ": the outcome of the last request of " + name +
                                   " cannot be learnt from the register now");
  LinkWorker* worker = worker_.get();
  if (!worker) return unresolved;  // the line is closed
  std::optional<LinkEndpoint::Resolution> resolution;
  bool offered = false;
  const std::uint64_t identity = journal.identity();
  Reply asked = worker->CallWith([&](LinkEndpoint& link) {
    link.SetIdentity(identity);
    Reply r;
    r.code = kCodeTimedOut;
    if (!link.Connect()) return r;
    offered = link.once_offered();
    if (offered) resolution = link.Resolve(lost->id, lost->tag);
    r.code = 0;
    return r;
  });
  if (asked.code != 0) return unresolved;
  LostAct out;
  const std::optional<Message> request = DecodeMessage(lost->request);
  if (request) out.op = static_cast<Op>(request->head);
  if (!offered) {
    // A register without the extension never received a request sent under an id.
    out.state = LostAct::State::kNotExecuted;
  } else if (!resolution) {
    return unresolved;
  } else if (resolution->state == OnceState::kExecuted) {
    out.state = LostAct::State::kExecuted;
    out.answer = ItemsOf(LinkEndpoint::ToReply(CallResult{CallOutcome::kAnswered, resolution->answer}),
                         RequestName(out.op))
                     .status();
  } else if (resolution->state == OnceState::kStale) {
    // The id went to another attempt (the record came from an older copy): this one never
    // executed, and the act's next ids go above the register's highest.
    out.state = LostAct::State::kNotExecuted;
    journal.Stale(lost->id, resolution->highest);
    act.lost_ = out;
    return act;
  } else {
    // kUnknown: an id the register no longer keeps (more than OnceLedger::kEntriesPerClient
    // newer ones since): taken as not executed, as nothing more can be learnt.
    out.state = LostAct::State::kNotExecuted;
  }
  journal.Settle(lost->id);
  act.lost_ = out;
  return act;
}

// The journal is read and written here, on the act's thread; the line's thread only carries
// the requests.
zuv::StatusOr<Items> PortakDev::Act::Ask(Op op, const Items& items) {
  PortakDev& dev = *device_;
  const std::string what = RequestName(op);
  LinkWorker* worker = dev.worker_.get();
  if (!worker) return StatusOfCode(kCodePortClosed, what);
  OnceJournal& journal = dev.once_journal();
  if (journal.Lost(name_))
    return zuv::Status(zuv::StatusCode::kNotSent,
                       journal.name() + ": an earlier request of " + name_ + " is unresolved");
  const std::string request = EncodeRequest(op, items);
  const std::uint64_t identity = journal.identity();
  bool offered = false;
  Reply connected = worker->CallWith([&](LinkEndpoint& link) {
    link.SetIdentity(identity);
    Reply r;
    r.code = 0;
    if (!link.Connect()) r.code = link.alive() ? kCodeTimedOut : kCodeDisconnected;
    offered = link.once_offered();
    return r;
  });
  if (connected.code == kCodeDisconnected) ++dev.lines_lost_;
  if (connected.code != 0) return ItemsOf(std::move(connected), what);
  if (!offered) {
    Reply reply = worker->CallWith([&request](LinkEndpoint& link) { return LinkEndpoint::ToReply(link.Call(request)); });
    if (reply.code == kCodeDisconnected) ++dev.lines_lost_;
    return ItemsOf(std::move(reply), what);
  }
  // A stale id (the record is older than the register's ledger) is asked again above the
  // register's highest id; a second one means another client with this identity is at work.
  for (int attempt = 0; attempt < 2; ++attempt) {
    zuv::StatusOr<OnceJournal::Attempt> begun = journal.Begin(name_, request);
    if (!begun.ok()) return zuv::Status(zuv::StatusCode::kNotSent, begun.status().message());
    std::optional<CallResult> sent;
    Reply reply = worker->CallWith([&sent, &request, id = begun->id, tag = begun->tag](LinkEndpoint& link) {
      sent = link.CallOnce(id, tag, request);
      return LinkEndpoint::ToReply(*sent);
    });
    if (reply.code == kCodeDisconnected) ++dev.lines_lost_;
    if (!sent) return ItemsOf(std::move(reply), what);  // the line closed before it went
    if (sent->outcome == CallOutcome::kAnswered) journal.Answered(begun->id);
    if (sent->outcome != CallOutcome::kStale) return ItemsOf(std::move(reply), what);
    std::uint64_t highest = 0;
    if (ParseStalePayload(sent->answer, &highest)) journal.Stale(begun->id, highest);
  }
  return zuv::Status(zuv::StatusCode::kNotSent,
                     journal.name() + ": the register refused the request unsent (its id went to another client)");
}

LinkWorker* PortakDev::LiveWorker() const { return worker_ && worker_->alive() ? worker_.get() : nullptr; }

bool PortakDev::PortOpen() const { return LiveWorker() != nullptr; }

void PortakDev::SetPortOpen(bool value) {
  if (!value) {
    healing_failed_ = false;
    open_error_.clear();
    close_error_.clear();
    if (worker_) {
      worker_->Stop();
      close_error_ = worker_->close_error();
      worker_.reset();
    }
    return;
  }
  if (LiveWorker()) return;
  worker_.reset();  // a line that died is opened anew
  attached_.clear();
  healing_failed_ = false;
  open_error_.clear();
  close_error_.clear();
  std::string error;
  OpenedLine line = opener_(port_number_, line_settings_, &error);
  if (!line.stream) {
    open_error_ = error.empty() ? "port " + std::to_string(port_number_) + " could not be opened" : error;
    return;
  }
  worker_ = std::make_unique<LinkWorker>(std::move(line), loop_);
  WatchEvents();
}

void PortakDev::AbandonLine() {
  channel_->client = nullptr;
  open_error_.clear();
  close_error_.clear();
  if (worker_) worker_.release()->Abandon();
}

std::string PortakDev::LastError() const {
  if (!open_error_.empty()) return open_error_;
  if (!close_error_.empty()) return close_error_;
  return worker_ ? worker_->error() : std::string();
}

void PortakDev::RegisterClient(std::int32_t channel, control::DeviceClient* client, std::int16_t* result) {
  if (channel != control::kApplicationChannel || client == nullptr) {
    *result = 1;
    return;
  }
  channel_->client = client;
  *result = 0;
  WatchEvents();
}

void PortakDev::UnregisterClient(std::int32_t channel, std::int16_t* result) {
  bool had = channel == control::kApplicationChannel && channel_->client != nullptr;
  if (had) channel_->client = nullptr;
  *result = had ? 0 : 1;
  WatchEvents();
}

// Unsolicited frames are looked for only while a client listens on the channel.
void PortakDev::WatchEvents() {
  if (!worker_) return;
  if (!channel_->client) {
    worker_->SetEventHandler(nullptr);
    return;
  }
  std::weak_ptr<Channel> weak = channel_;
  worker_->SetEventHandler([weak](const Message& event) {
    auto channel = weak.lock();
    if (!channel || !channel->client) return;
    if (static_cast<EventKind>(event.head) != EventKind::kAppFrame) return;
    if (IntAt(event.items, 0) != control::kApplicationChannel) return;
    try {
      channel->client->AsyncNotify(AsText(event.items, 1), 0);
    } catch (const ComError&) {
      // The client refused a malformed frame; it queued nothing.
    }
  });
}

void PortakDev::SendFrame(std::string& frame, std::int16_t* accepted) {
  *accepted = 0;
  const std::int32_t command = FrameCommandNumber(frame);
  LinkWorker* worker = LiveWorker();
  if (command < 0 || !worker) return;
  std::weak_ptr<Channel> weak = channel_;
  const auto addr = static_cast<std::int16_t>(command);
  bool queued = worker->Enqueue([weak, addr, frame](LinkWorker& w, LinkEndpoint& link) {
    Reply reply = link.Ask(Op::kAppFrame, {Text(frame)});
    w.loop().Post([weak, addr, reply = std::move(reply)] {
      auto channel = weak.lock();
      if (!channel || !channel->client) return;
      try {
        zuv::StatusOr<Items> answer = ItemsOf(reply, "application frame");
        if (answer.ok()) {
          channel->client->Notify(AsText(*answer, 1), addr, 0);
        } else {
          channel->client->Notify(std::string(), addr, ErrCodeOf(answer.status()));
        }
      } catch (const ComError&) {
        // The client took the response and found its result field unreadable; the waiting
        // command reports that itself.
      }
    });
  });
  if (queued) *accepted = -1;
}

// A line that died still takes requests, which end at once as disconnected: its users learn
// that the line is gone, not that nobody opened it.
zuv::StatusOr<Items> PortakDev::Ask(Op op, const Items& items) {
  if (!worker_) return StatusOfCode(healing_failed_ ? kCodeDisconnected : kCodePortClosed, RequestName(op));
  Reply reply = worker_->Call(op, items);
  if (reply.code == kCodeDisconnected) ++lines_lost_;
  if (reply.code == kCodeDisconnected && RepeatableOnANewLine(op, items) && Heal())
    reply = worker_->Call(op, items);
  if (const std::optional<std::int64_t> component = IntAt(items, 0); op == Op::kAttach || op == Op::kDetach) {
    if (op == Op::kAttach && reply.code == 0 && component) attached_.insert(*component);
    if (op == Op::kDetach && component) attached_.erase(*component);
  }
  return ItemsOf(std::move(reply), RequestName(op));
}

std::optional<zuv::StatusOr<Items>> PortakDev::AskBlock(Op op, const Items& items) {
  auto ask = [&]() -> std::optional<Reply> {
    if (!worker_) return std::nullopt;
    bool offered = false;
    Reply reply = worker_->CallWith([&](LinkEndpoint& link) {
      offered = link.Connect() && link.blocks_offered();
      if (!offered) return Reply{};
      Items sent = items;
      // A block of records as long as the line carries in about a second.
      if (op == Op::kDbBlockRead && sent.size() > 3)
        sent[3] = Int(std::min<std::int64_t>(IntAt(sent, 3).value_or(0),
                                             static_cast<std::int64_t>(BlockBytesForLine(link.timing().byte_us))));
      return link.Ask(op, sent);
    });
    if (!offered) return std::nullopt;
    return reply;
  };
  std::optional<Reply> reply = ask();
  if (!reply) return std::nullopt;
  if (reply->code == kCodeDisconnected) {
    ++lines_lost_;
    if (!Heal()) return ItemsOf(std::move(*reply), RequestName(op));
    reply = ask();
    if (!reply) return std::nullopt;
  }
  return ItemsOf(std::move(*reply), RequestName(op));
}

bool PortakDev::Heal() {
  for (std::uint32_t wait : healing_.waits_ms) {
    if (wait > 0 && healing_.wait) healing_.wait(wait);
    // The dead line ends first, so that what it owes at its end (an emulated register's
    // write-back) is done before the new line opens on the same register.
    if (worker_) {
      worker_->Stop();
      worker_.reset();
    }
    std::string error;
    OpenedLine line = opener_(port_number_, line_settings_, &error);
    if (!line.stream) {
      open_error_ = error.empty() ? "port " + std::to_string(port_number_) + " could not be opened again" : error;
      continue;
    }
    open_error_.clear();
    worker_ = std::make_unique<LinkWorker>(std::move(line), loop_);
    WatchEvents();
    bool attached = true;
    for (std::int64_t component : attached_) attached = attached && worker_->Call(Op::kAttach, {Int(component)}).code == 0;
    if (attached) return true;
  }
  healing_failed_ = !worker_;
  return false;
}

bool PortakDev::RunOnLine(LinkWorker::Job job) { return worker_ && worker_->Enqueue(std::move(job)); }

}  // namespace zuv::kit
