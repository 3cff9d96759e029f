#include "emulator/emulator_server.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

#include "kit/client_session.h"
#include "kit/link_frame.h"
#include "kit/link_message.h"
#include "kit/memory_stream.h"
#include "kit/register_session.h"

namespace zuv::emulator {
namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

Emulator::Emulator(RegisterImage image, ServerOptions options, const platform::Clock& date_clock)
    : engine_(std::move(image), options.engine, date_clock), options_(options) {}

Emulator::~Emulator() { Stop(); }

void Emulator::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  stop_cv_.notify_all();
  if (current_) current_->Close();
}

void Emulator::SendAppEvent(const std::string& frame) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back(kit::EncodeMessage(static_cast<std::uint8_t>(kit::EventKind::kAppFrame),
                                       {kit::Int(19), kit::Text(frame)}));
}

RegisterImage Emulator::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return engine_.image();
}

ServerStats Emulator::stats() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stats_;
}

// One line served: the register end of the link on it, its pacing, its injected faults and the
// frames held back by them. Lives for one Serve(); the register's state stays in the Emulator.
//
// Pacing: received bytes are taken to finish arriving at rx_free_, one wire time per byte after
// they arrived or the line was last busy; nothing is sent before that (an answer cannot start
// before its request has been received). What is sent starts when it is ready, the request is in
// and the previous answer has left (tx_free_), and goes out one chunk per 10 ms of wire time,
// each chunk when its last byte would have left. Every chunk's time is reckoned from the start
// of what is sent, never from the moment the previous chunk went out, so a late wake-up delays
// one chunk and is not added to the ones after it; the peer still sees no byte sooner than a
// real line delivers it. Requests are executed as soon as they are decoded: the register's own
// time is not modelled, only the line's.
class Emulator::Line {
 public:
  Line(Emulator& emulator, platform::ByteStream& line, std::uint64_t line_no, std::uint64_t repeats_before);

  ServeEnd Run();

 private:
  bool Stopped() const;
  // Waits until t; false when Stop() came first.
  bool SleepUntil(SteadyClock::time_point t);
  // Wire time of n bytes, rounded up to the nanosecond: never shorter than the line's.
  std::chrono::nanoseconds WireTime(std::size_t n) const;

  // One turn of the loop before waiting: frames in, held requests, events, answers out.
  void Receive(const kit::Frame& f);
  void ExecuteDueRequests();
  void TakeEvents();
  void WriteDueAnswers();
  // Executes one request frame; its answer is queued in the session.
  void Execute(const kit::Frame& f);
  // The journal transfer's first lines take journal_first_lines_ms to find.
  void DelayFirstJournalLines(const std::string& payload);
  // Tells the client WORKING and holds the answer for ms.
  void WorkFor(std::uint32_t ms);
  bool SendFrames();
  bool WritePaced(const std::string& bytes, SteadyClock::time_point ready);

  // When the loop must wake up at the latest: a held frame, a session deadline, a stalled frame.
  SteadyClock::time_point NextWake(SteadyClock::time_point now) const;
  // Reads what arrived until `wake`; kClosed when the line is gone.
  platform::IoStatus ReadUntil(SteadyClock::time_point now, SteadyClock::time_point wake);

  Emulator& emu_;
  platform::ByteStream& line_;
  const ServerOptions& o_;
  const bool pace_;
  const kit::LinkTiming timing_;
  // The ledger of the exactly-once extension is part of the register's state: sessions and
  // lines come and go, it stays (and is saved with the image). Used under emu_.mu_ only.
  kit::RegisterSession session_;
  kit::FrameDecoder decoder_;
  kit::FaultInjector in_faults_;
  kit::FaultInjector out_faults_;
  const platform::Clock& ticks_;
  const std::uint64_t repeats_before_;

  std::deque<std::pair<SteadyClock::time_point, kit::Frame>> in_held_;    // delayed requests
  std::deque<std::pair<SteadyClock::time_point, std::string>> out_held_;  // delayed answers
  SteadyClock::time_point rx_free_{}, tx_free_{};
  SteadyClock::time_point last_read_{};  // when the last Read returned
  int frames_seen_ = 0;
  bool hang_up_ = false;
  bool line_dead_ = false;
  bool journal_lines_found_ = true;  // the current journal transfer's first lines were found
};

Emulator::Line::Line(Emulator& emulator, platform::ByteStream& line, std::uint64_t line_no,
                     std::uint64_t repeats_before)
    : emu_(emulator),
      line_(line),
      o_(emulator.options_),
      pace_(o_.pace && o_.baud > 0),
      timing_(pace_ ? kit::LinkTiming::ForLine(o_.baud, o_.bits_per_char) : kit::LinkTiming{}),
      session_(timing_, o_.without_once ? nullptr : &emulator.engine_.mutable_image().once),
      decoder_(timing_.gap_ms),
      in_faults_(o_.faults, o_.seed * 7919 + line_no * 2),
      out_faults_(o_.faults, o_.seed * 7919 + line_no * 2 + 1),
      ticks_(platform::SystemClock()),
      repeats_before_(repeats_before) {
  session_.OfferBlockReads(o_.engine.block_reads);
}

bool Emulator::Line::Stopped() const {
  std::lock_guard<std::mutex> lock(emu_.mu_);
  return emu_.stopped_;
}

bool Emulator::Line::SleepUntil(SteadyClock::time_point t) {
  std::unique_lock<std::mutex> lock(emu_.mu_);
  return !emu_.stop_cv_.wait_until(lock, t, [this] { return emu_.stopped_; });
}

std::chrono::nanoseconds Emulator::Line::WireTime(std::size_t n) const {
  if (!pace_) return std::chrono::nanoseconds(0);
  const auto bits = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(o_.bits_per_char);
  const auto baud = static_cast<std::uint64_t>(o_.baud);
  return std::chrono::nanoseconds(static_cast<std::int64_t>((bits * 1000000000ULL + baud - 1) / baud));
}

ServeEnd Emulator::Line::Run() {
  if (pace_) platform::AskForPreciseWaits();  // this thread's waits are the line's pacing
  for (;;) {
    if (Stopped()) return ServeEnd::kStopped;
    kit::Frame f;
    while (decoder_.Next(&f, ticks_.TickCount())) Receive(f);
    ExecuteDueRequests();
    TakeEvents();
    session_.OnTime(ticks_.TickCount());
    SendFrames();
    WriteDueAnswers();
    if (line_dead_) return Stopped() ? ServeEnd::kStopped : ServeEnd::kLineClosed;
    if (hang_up_) {
      line_.Close();
      return ServeEnd::kHungUp;
    }
    const auto now = SteadyClock::now();
    if (ReadUntil(now, NextWake(now)) == platform::IoStatus::kClosed) {
      return Stopped() ? ServeEnd::kStopped : ServeEnd::kLineClosed;
    }
  }
}

void Emulator::Line::Receive(const kit::Frame& f) {
  ++frames_seen_;
  {
    std::lock_guard<std::mutex> lock(emu_.mu_);
    ++emu_.stats_.frames_received;
  }
  if (o_.silent_after >= 0 && frames_seen_ > o_.silent_after) return;
  if (o_.disconnect_after > 0 && frames_seen_ >= o_.disconnect_after) hang_up_ = true;
  const std::string sent = kit::EncodeFrame(f);
  for (auto& d : in_faults_.Apply(sent)) {
    if (d.bytes != sent) continue;  // a damaged frame fails its CRC: lost
    if (in_held_.empty() && d.delay_ms == 0) {
      Execute(f);
    } else {
      auto due = SteadyClock::now() + std::chrono::milliseconds(d.delay_ms);
      if (!in_held_.empty()) due = std::max(due, in_held_.back().first);
      in_held_.emplace_back(due, f);
    }
  }
  std::lock_guard<std::mutex> lock(emu_.mu_);
  emu_.stats_.faults_in = in_faults_.counts();
}

void Emulator::Line::ExecuteDueRequests() {
  while (!in_held_.empty() && in_held_.front().first <= SteadyClock::now()) {
    kit::Frame held = std::move(in_held_.front().second);
    in_held_.pop_front();
    Execute(held);
  }
}

// Events queued from other threads are picked up here, within the longest wait of the loop.
void Emulator::Line::TakeEvents() {
  std::vector<std::string> events;
  {
    std::lock_guard<std::mutex> lock(emu_.mu_);
    events.swap(emu_.events_);
    emu_.stats_.repeats_answered = repeats_before_ + session_.stats().repeats_answered;
  }
  for (auto& e : events) session_.QueueEvent(std::move(e), ticks_.TickCount());
}

void Emulator::Line::WriteDueAnswers() {
  while (!line_dead_ && !out_held_.empty() && out_held_.front().first <= SteadyClock::now()) {
    WritePaced(out_held_.front().second, out_held_.front().first);
    out_held_.pop_front();
  }
}

void Emulator::Line::Execute(const kit::Frame& f) {
  std::optional<kit::RegisterSession::Request> req;
  {
    std::lock_guard<std::mutex> lock(emu_.mu_);
    req = session_.OnFrame(f, ticks_.TickCount());
  }
  if (!req) return;
  if (o_.report_ms > 0 && RegisterEngine::IsSlow(req->payload)) WorkFor(o_.report_ms);
  if (o_.journal_first_lines_ms > 0) DelayFirstJournalLines(req->payload);
  // Executing and keeping the answer in the ledger are one step for anyone who looks at the
  // register's state.
  std::lock_guard<std::mutex> lock(emu_.mu_);
  session_.Answer(req->seq, emu_.engine_.Execute(req->payload));
  ++emu_.stats_.executed;
  if (o_.hang_up_after_op >= 0 && !emu_.hung_up_after_op_ && !req->payload.empty() &&
      static_cast<std::uint8_t>(req->payload[0]) == o_.hang_up_after_op &&
      emu_.ops_before_hang_up_++ >= o_.hang_up_after_op_skip) {
    emu_.hung_up_after_op_ = true;
    session_.TakeFrames();  // the answer never leaves
    hang_up_ = true;
  }
}

void Emulator::Line::DelayFirstJournalLines(const std::string& payload) {
  const std::optional<kit::Message> m = kit::DecodeMessage(payload);
  const int op = m ? static_cast<int>(m->head) : -1;
  if (op == static_cast<int>(kit::Op::kJournalRequest)) {
    journal_lines_found_ = false;
  } else if (op == static_cast<int>(kit::Op::kJournalNext) && !journal_lines_found_) {
    journal_lines_found_ = true;
    WorkFor(o_.journal_first_lines_ms);
  }
}

void Emulator::Line::WorkFor(std::uint32_t ms) {
  session_.Working();
  SendFrames();
  SleepUntil(SteadyClock::now() + std::chrono::milliseconds(ms));
}

bool Emulator::Line::SendFrames() {
  // Frames taken together were all ready now, however long the first ones take to leave.
  const auto ready = SteadyClock::now();
  for (auto& f : session_.TakeFrames()) {
    {
      std::lock_guard<std::mutex> lock(emu_.mu_);
      ++emu_.stats_.frames_sent;
      emu_.stats_.faults_out = out_faults_.counts();
    }
    for (auto& d : out_faults_.Apply(f)) {
      auto due = SteadyClock::now() + std::chrono::milliseconds(d.delay_ms);
      if (out_held_.empty() && d.delay_ms == 0) {
        if (!WritePaced(d.bytes, ready)) return false;
      } else {
        if (!out_held_.empty()) due = std::max(due, out_held_.back().first);
        out_held_.emplace_back(due, std::move(d.bytes));
      }
    }
    std::lock_guard<std::mutex> lock(emu_.mu_);
    emu_.stats_.faults_out = out_faults_.counts();
  }
  return true;
}

bool Emulator::Line::WritePaced(const std::string& bytes, SteadyClock::time_point ready) {
  if (line_dead_) return false;
  bool ok = true;
  if (!pace_) {
    ok = line_.Write(bytes) == platform::IoStatus::kOk;
  } else {
    const std::size_t chunk = std::max(1, o_.baud / (o_.bits_per_char * 100));
    const auto start = std::max({ready, tx_free_, rx_free_});
    for (std::size_t at = 0; ok && at < bytes.size(); at += chunk) {
      const std::size_t n = std::min(chunk, bytes.size() - at);
      ok = SleepUntil(start + WireTime(at + n)) &&
           line_.Write(std::string_view(bytes).substr(at, n)) == platform::IoStatus::kOk;
    }
    tx_free_ = start + WireTime(bytes.size());
  }
  if (ok) {
    std::lock_guard<std::mutex> lock(emu_.mu_);
    emu_.stats_.bytes_sent += bytes.size();
  }
  line_dead_ = !ok;
  return ok;
}

SteadyClock::time_point Emulator::Line::NextWake(SteadyClock::time_point now) const {
  auto next = now + std::chrono::milliseconds(100);
  if (!in_held_.empty()) next = std::min(next, in_held_.front().first);
  if (!out_held_.empty()) next = std::min(next, out_held_.front().first);
  const std::uint32_t tick = ticks_.TickCount();
  auto from_tick = [&](std::uint32_t t) {
    return now + std::chrono::milliseconds(kit::TimeReached(tick, t) ? 0 : t - tick);
  };
  if (auto d = session_.NextDeadline()) next = std::min(next, from_tick(*d));
  if (decoder_.receiving()) next = std::min(next, from_tick(decoder_.stall_deadline()));
  return next;
}

platform::IoStatus Emulator::Line::ReadUntil(SteadyClock::time_point now, SteadyClock::time_point wake) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  std::string bytes;
  const auto st = line_.Read(&bytes, 4096, static_cast<std::uint32_t>(std::max<long long>(0, wait)));
  const auto read_at = SteadyClock::now();
  // The bytes arrived when the line stamped them, if it did, and no sooner than the last Read
  // returned (that Read would have taken them; this also bounds a stamp that a step of the
  // wall clock made wrong): this thread's own late wake-up is not line time.
  const auto arrived = std::max(read_at - line_.last_read_age(), last_read_);
  last_read_ = read_at;
  if (st == platform::IoStatus::kOk) {
    {
      std::lock_guard<std::mutex> lock(emu_.mu_);
      emu_.stats_.bytes_received += bytes.size();
    }
    if (pace_) rx_free_ = std::max(arrived, rx_free_) + WireTime(bytes.size());
    decoder_.Push(bytes, ticks_.TickCount());
  }
  return st;
}

ServeEnd Emulator::Serve(platform::ByteStream& line) {
  std::uint64_t line_no;
  std::uint64_t repeats_before;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return ServeEnd::kStopped;
    current_ = &line;
    line_no = ++line_count_;
    repeats_before = stats_.repeats_answered;
  }
  struct Detach {
    Emulator* self;
    ~Detach() {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->current_ = nullptr;
    }
  } detach{this};
  Line served(*this, line, line_no, repeats_before);
  return served.Run();
}

EmulatedLine::EmulatedLine(std::unique_ptr<Emulator> emulator, kit::MemoryPipe pipe, std::string save_path)
    : emulator_(std::move(emulator)),
      mine_(std::move(pipe.a)),
      theirs_(std::move(pipe.b)),
      save_path_(std::move(save_path)),
      thread_([this] { emulator_->Serve(*theirs_); }) {}

EmulatedLine::~EmulatedLine() {
  std::string ignored;
  Finish(&ignored);
}

bool EmulatedLine::Finish(std::string* error) {
  if (finished_) return true;
  finished_ = true;
  mine_->Close();
  emulator_->Stop();
  thread_.join();
  if (save_path_.empty()) return true;
  std::string why;
  if (SaveImage(emulator_->Snapshot(), save_path_, &why)) return true;
  *error = "the emulated register's state was not written back: " + why;
  return false;
}

platform::IoStatus EmulatedLine::Write(std::string_view data) { return mine_->Write(data); }
platform::IoStatus EmulatedLine::Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) {
  return mine_->Read(out, max, timeout_ms);
}
void EmulatedLine::Close() { mine_->Close(); }
std::string EmulatedLine::error() const { return mine_->error(); }

std::unique_ptr<EmulatedLine> StartEmulatedLine(RegisterImage image, ServerOptions options, const std::string& save_path) {
  auto emulator = std::make_unique<Emulator>(std::move(image), options);
  return std::make_unique<EmulatedLine>(std::move(emulator), kit::MakeMemoryPipe("emulator"), save_path);
}

}  // namespace zuv::emulator
