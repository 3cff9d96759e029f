// The blocking endpoint over real in-memory pipes, with a register thread on the other end.
#include "kit/link_endpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "kit/fault_injection.h"
#include "kit/memory_stream.h"
#include "kit/register_session.h"
#include "kit/testing/test_timing.h"

namespace zuv::kit {
namespace {

using testing::FastTiming;

// A register that answers every request with "ok:" + its payload and counts executions.
// A serial-number request gets an answer that is no item list.
class EchoRegister {
 public:
  EchoRegister(std::unique_ptr<platform::ByteStream> stream, LinkTiming timing, bool answer = true)
      : stream_(std::move(stream)), session_(timing), answer_(answer), thread_([this] { Run(); }) {}
  ~EchoRegister() {
    stop_ = true;
    thread_.join();
  }

  void QueueEvent(std::string payload) {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.push_back(std::move(payload));
  }
  int executions(const std::string& payload) {
    std::lock_guard<std::mutex> lock(mu_);
    return executed_[payload];
  }
  void Hangup() { stream_->Close(); }

 private:
  void Run() {
    FrameDecoder decoder(30);
    auto& clock = platform::SystemClock();
    while (!stop_) {
      std::string bytes;
      auto st = stream_->Read(&bytes, 4096, 10);
      if (st == platform::IoStatus::kClosed) return;
      std::uint32_t now = clock.TickCount();
      decoder.Push(bytes, now);
      Frame f;
      while (decoder.Next(&f, now)) {
        if (auto req = session_.OnFrame(f, now)) {
          {
            std::lock_guard<std::mutex> lock(mu_);
            ++executed_[req->payload];
          }
          std::string answer = "ok:";
          answer += req->payload;
          if (req->payload == EncodeRequest(Op::kSerialNumber, {})) answer.assign(1, '\xC2');
          if (answer_) session_.Answer(req->seq, answer);
        }
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto& e : queued_) session_.QueueEvent(std::move(e), now);
        queued_.clear();
      }
      session_.OnTime(now);
      for (auto& out : session_.TakeFrames()) stream_->Write(out);
    }
  }

  std::unique_ptr<platform::ByteStream> stream_;
  RegisterSession session_;
  bool answer_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<std::string, int> executed_;
  std::vector<std::string> queued_;
  std::thread thread_;
};

TEST(LinkEndpoint, AnswersEachCallOnceOverAFaultyLine) {
  auto pipe = MakeMemoryPipe();
  FaultRates rates{0.1, 0.1, 0.1, 0.1, 30};
  EchoRegister reg(std::make_unique<FaultyStream>(std::move(pipe.b), rates, 2), FastTiming());
  LinkTiming t = FastTiming();
  t.answer_ms = 100;  // a lost frame costs this before the repeat; a late answer is a repeat too
  LinkEndpoint link(std::make_unique<FaultyStream>(std::move(pipe.a), rates, 1), t, platform::SystemClock(), 42);
  int answered = 0;
  for (int i = 0; i < 100; ++i) {
    std::string req = std::to_string(i);
    req.insert(req.begin(), 'r');
    CallResult r = link.Call(req);
    EXPECT_LE(reg.executions(req), 1) << req;
    if (r.outcome == CallOutcome::kAnswered) {
      ++answered;
      EXPECT_EQ(r.answer, std::string("ok:").append(req));
      EXPECT_EQ(reg.executions(req), 1) << req;
    }
  }
  EXPECT_GE(answered, 98);
  EXPECT_TRUE(link.alive());
}

TEST(LinkEndpoint, TellsTimeOutFromDisconnection) {
  auto pipe = MakeMemoryPipe();
  auto silent = std::make_unique<EchoRegister>(std::move(pipe.b), FastTiming(), /*answer=*/false);
  LinkTiming t = FastTiming();
  t.max_tries = 2;
  t.working_ms = 300;  // the repeat finds the request executing: WORKING, then still nothing
  LinkEndpoint link(std::move(pipe.a), t, platform::SystemClock(), 7);

  Reply r = link.Ask(Op::kSerialNumber, {});
  EXPECT_EQ(r.code, kCodeTimedOut);
  EXPECT_TRUE(link.alive());

  silent->Hangup();
  r = link.Ask(Op::kSerialNumber, {});
  EXPECT_EQ(r.code, kCodeDisconnected);
  EXPECT_FALSE(link.alive());
  EXPECT_NE(link.error().find("memory"), std::string::npos) << link.error();
  // Dead stays dead, at once.
  EXPECT_EQ(link.Call("again").outcome, CallOutcome::kDisconnected);
}

// A request longer than a frame carries cannot be framed: its length field would be cut short
// and the register would read the rest of its bytes as frames of their own, a request hidden in
// a long text among them. Such a call ends at once, nothing sent.
TEST(LinkEndpoint, RefusesARequestLongerThanAFrameUnsent) {
  auto pipe = MakeMemoryPipe();
  EchoRegister reg(std::move(pipe.b), FastTiming());
  LinkEndpoint link(std::move(pipe.a), FastTiming(), platform::SystemClock(), 11);

  std::string hidden = "x";
  for (std::uint8_t seq = 0; seq < 8; ++seq) hidden += EncodeFrame(FrameKind::kRequest, seq, "hidden");
  std::string too_long(kMaxPayload + 1 - hidden.size(), 'A');
  too_long += hidden;
  ASSERT_EQ(too_long.size(), kMaxPayload + 1);
  EXPECT_EQ(link.Call(too_long).outcome, CallOutcome::kTooLong);
  EXPECT_EQ(link.Ask(Op::kSerialNumber, {Text(std::string(kMaxPayload, 'B'))}).code, kCodeTooLong);
  EXPECT_EQ(link.stats().bytes_sent, 0u);

  // The link stays usable, and a request that fits goes through (its echo still fits a frame).
  EXPECT_TRUE(link.alive());
  const std::string fits(kMaxPayload - 3, 'C');
  CallResult r = link.Call(fits);
  ASSERT_EQ(r.outcome, CallOutcome::kAnswered);
  EXPECT_EQ(r.answer, "ok:" + fits);
  EXPECT_EQ(reg.executions("hidden"), 0);
  EXPECT_EQ(reg.executions(too_long), 0);
}

TEST(LinkEndpoint, DeliversEventsOnceAndAsksWithItems) {
  auto pipe = MakeMemoryPipe();
  EchoRegister reg(std::move(pipe.b), FastTiming());
  LinkEndpoint link(std::move(pipe.a), FastTiming(), platform::SystemClock(), 9);
  ASSERT_TRUE(link.Connect());
  reg.QueueEvent("ev1");
  reg.QueueEvent("ev2");
  std::vector<std::string> got;
  while (got.size() < 2) {
    auto ev = link.Poll(2000);
    ASSERT_FALSE(ev.empty()) << "events did not arrive";
    got.insert(got.end(), ev.begin(), ev.end());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ev1", "ev2"}));
  EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, kCodeBadAnswer);
}

}  // namespace
}  // namespace zuv::kit
