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

ServeEnd Emulator::Serve(platform::ByteStream& line) {
  std::uint64_t line_no;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return ServeEnd::kStopped;
    current_ = &line;
    line_no = ++line_count_;
  }
  struct Detach {
    Emulator* self;
    ~Detach() {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->current_ = nullptr;
    }
  } detach{this};

  const ServerOptions& o = options_;
  const bool pace = o.pace && o.baud > 0;
  // Wire time of n bytes, rounded up to the nanosecond: never shorter than the line's.
  auto wire_time = [&](std::size_t n) {
    if (!pace) return std::chrono::nanoseconds(0);
    const auto bits = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(o.bits_per_char);
    const auto baud = static_cast<std::uint64_t>(o.baud);
    return std::chrono::nanoseconds(static_cast<std::int64_t>((bits * 1000000000ULL + baud - 1) / baud));
  };
  const kit::LinkTiming timing = pace ? kit::LinkTiming::ForLine(o.baud, o.bits_per_char) : kit::LinkTiming{};
  if (pace) platform::AskForPreciseWaits();  // this thread's waits are the line's pacing
  // The ledger of the exactly-once extension is part of the register's state: sessions and
  // lines come and go, it stays (and is saved with the image). Used under mu_ only.
  kit::RegisterSession session(timing, o.without_once ? nullptr : &engine_.mutable_image().once);
  kit::FrameDecoder decoder(timing.gap_ms);
  kit::FaultInjector in_faults(o.faults, o.seed * 7919 + line_no * 2);
  kit::FaultInjector out_faults(o.faults, o.seed * 7919 + line_no * 2 + 1);
  auto& ticks = platform::SystemClock();

  std::deque<std::pair<SteadyClock::time_point, kit::Frame>> in_held;   // delayed requests
  std::deque<std::pair<SteadyClock::time_point, std::string>> out_held; // delayed answers
  SteadyClock::time_point rx_free{}, tx_free{};
  SteadyClock::time_point last_read{};  // when the last Read returned
  int frames_seen = 0;
  bool hang_up = false;
  bool line_dead = false;
  const std::uint64_t repeats_before = stats_.repeats_answered;

  auto stopped = [this] {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  };
  // Waits until t; false when Stop() came first.
  auto sleep_until = [this](SteadyClock::time_point t) {
    std::unique_lock<std::mutex> lock(mu_);
    return !stop_cv_.wait_until(lock, t, [this] { return stopped_; });
  };

  // Pacing: received bytes are taken to finish arriving at rx_free, one wire time per byte after
  // they arrived or the line was last busy; nothing is sent before that (an answer cannot start
  // before its request has been received). What is sent starts when it is ready (`ready`), the
  // request is in and the previous answer has left (tx_free), and goes out one chunk per 10 ms
  // of wire time, each chunk when its last byte would have left. Every chunk's time is reckoned
  // from the start of what is sent, never from the moment the previous chunk went out, so a late
  // wake-up delays one chunk and is not added to the ones after it; the peer still sees no byte
  // sooner than a real line delivers it. Requests are executed as soon as they are decoded: the
  // register's own time is not modelled, only the line's.
  auto write_paced = [&](const std::string& bytes, SteadyClock::time_point ready) {
    if (line_dead) return false;
    bool ok = true;
    if (!pace) {
      ok = line.Write(bytes) == platform::IoStatus::kOk;
    } else {
      const std::size_t chunk = std::max(1, o.baud / (o.bits_per_char * 100));
      const auto start = std::max({ready, tx_free, rx_free});
      for (std::size_t at = 0; ok && at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        ok = sleep_until(start + wire_time(at + n)) &&
             line.Write(std::string_view(bytes).substr(at, n)) == platform::IoStatus::kOk;
      }
      tx_free = start + wire_time(bytes.size());
    }
    if (ok) {
      std::lock_guard<std::mutex> lock(mu_);
      stats_.bytes_sent += bytes.size();
    }
    line_dead = !ok;
    return ok;
  };

  auto send_frames = [&] {
    // Frames taken together were all ready now, however long the first ones take to leave.
    const auto ready = SteadyClock::now();
    for (auto& f : session.TakeFrames()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++stats_.frames_sent;
        stats_.faults_out = out_faults.counts();
      }
      for (auto& d : out_faults.Apply(f)) {
        auto due = SteadyClock::now() + std::chrono::milliseconds(d.delay_ms);
        if (out_held.empty() && d.delay_ms == 0) {
          if (!write_paced(d.bytes, ready)) return false;
        } else {
          if (!out_held.empty()) due = std::max(due, out_held.back().first);
          out_held.emplace_back(due, std::move(d.bytes));
        }
      }
      std::lock_guard<std::mutex> lock(mu_);
      stats_.faults_out = out_faults.counts();
    }
    return true;
  };

  bool journal_lines_found = true;  // for journal_first_lines_ms: the transfer's first lines were found
  auto execute = [&](const kit::Frame& f) {
    std::optional<kit::RegisterSession::Request> req;
    {
      std::lock_guard<std::mutex> lock(mu_);
      req = session.OnFrame(f, ticks.TickCount());
    }
    if (!req) return;
    if (o.report_ms > 0 && RegisterEngine::IsSlow(req->payload)) {
      session.Working();
      send_frames();
      sleep_until(SteadyClock::now() + std::chrono::milliseconds(o.report_ms));
    }
    if (o.journal_first_lines_ms > 0) {
      const std::optional<kit::Message> m = kit::DecodeMessage(req->payload);
      const int op = m ? static_cast<int>(m->head) : -1;
      if (op == static_cast<int>(kit::Op::kJournalRequest)) {
        journal_lines_found = false;
      } else if (op == static_cast<int>(kit::Op::kJournalNext) && !journal_lines_found) {
        journal_lines_found = true;
        session.Working();
        send_frames();
        sleep_until(SteadyClock::now() + std::chrono::milliseconds(o.journal_first_lines_ms));
      }
    }
    // Executing and keeping the answer in the ledger are one step for anyone who looks at
    // the register's state.
    std::lock_guard<std::mutex> lock(mu_);
    session.Answer(req->seq, engine_.Execute(req->payload));
    ++stats_.executed;
    if (o.hang_up_after_op >= 0 && !hung_up_after_op_ && !req->payload.empty() &&
        static_cast<std::uint8_t>(req->payload[0]) == o.hang_up_after_op) {
      hung_up_after_op_ = true;
      session.TakeFrames();  // the answer never leaves
      hang_up = true;
    }
  };

  auto receive = [&](const kit::Frame& f) {
    ++frames_seen;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++stats_.frames_received;
    }
    if (o.silent_after >= 0 && frames_seen > o.silent_after) return;
    if (o.disconnect_after > 0 && frames_seen >= o.disconnect_after) hang_up = true;
    const std::string sent = kit::EncodeFrame(f);
    for (auto& d : in_faults.Apply(sent)) {
      if (d.bytes != sent) continue;  // a damaged frame fails its CRC: lost
      if (in_held.empty() && d.delay_ms == 0) {
        execute(f);
      } else {
        auto due = SteadyClock::now() + std::chrono::milliseconds(d.delay_ms);
        if (!in_held.empty()) due = std::max(due, in_held.back().first);
        in_held.emplace_back(due, f);
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    stats_.faults_in = in_faults.counts();
  };

  for (;;) {
    if (stopped()) return ServeEnd::kStopped;
    auto now = SteadyClock::now();
    kit::Frame f;
    while (decoder.Next(&f, ticks.TickCount())) receive(f);
    while (!in_held.empty() && in_held.front().first <= SteadyClock::now()) {
      kit::Frame held = std::move(in_held.front().second);
      in_held.pop_front();
      execute(held);
    }
    {
      std::vector<std::string> events;
      {
        std::lock_guard<std::mutex> lock(mu_);
        events.swap(events_);
        stats_.repeats_answered = repeats_before + session.stats().repeats_answered;
      }
      for (auto& e : events) session.QueueEvent(std::move(e), ticks.TickCount());
    }
    session.OnTime(ticks.TickCount());
    send_frames();
    while (!line_dead && !out_held.empty() && out_held.front().first <= SteadyClock::now()) {
      write_paced(out_held.front().second, out_held.front().first);
      out_held.pop_front();
    }
    if (line_dead) return stopped() ? ServeEnd::kStopped : ServeEnd::kLineClosed;
    if (hang_up) {
      line.Close();
      return ServeEnd::kHungUp;
    }

    // Sleep until the next thing to do, or until bytes arrive. Events queued from other
    // threads are picked up within the longest wait.
    now = SteadyClock::now();
    auto next = now + std::chrono::milliseconds(100);
    if (!in_held.empty()) next = std::min(next, in_held.front().first);
    if (!out_held.empty()) next = std::min(next, out_held.front().first);
    const std::uint32_t tick = ticks.TickCount();
    auto from_tick = [&](std::uint32_t t) {
      return now + std::chrono::milliseconds(kit::TimeReached(tick, t) ? 0 : t - tick);
    };
    if (auto d = session.NextDeadline()) next = std::min(next, from_tick(*d));
    if (decoder.receiving()) next = std::min(next, from_tick(decoder.stall_deadline()));
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    std::string bytes;
    auto st = line.Read(&bytes, 4096, static_cast<std::uint32_t>(std::max<long long>(0, wait)));
    const auto read_at = SteadyClock::now();
    // The bytes arrived when the line stamped them, if it did, and no sooner than the last Read
    // returned (that Read would have taken them; this also bounds a stamp that a step of the
    // wall clock made wrong): this thread's own late wake-up is not line time.
    const auto arrived = std::max(read_at - line.last_read_age(), last_read);
    last_read = read_at;
    if (st == platform::IoStatus::kClosed) return stopped() ? ServeEnd::kStopped : ServeEnd::kLineClosed;
    if (st == platform::IoStatus::kOk) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        stats_.bytes_received += bytes.size();
      }
      if (pace) rx_free = std::max(arrived, rx_free) + wire_time(bytes.size());
      decoder.Push(bytes, ticks.TickCount());
    }
  }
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
