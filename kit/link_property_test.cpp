// The link over a simulated lossy line, in simulated time: the client and register state
// machines exchange frames through two one-way channels that drop, corrupt, delay and duplicate
// what they carry. Whatever the faults, every request is executed at most once, an answered call
// got the answer of its own single execution, every call ends by its bound, and the simulation
// never stalls.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "kit/client_session.h"
#include "kit/fault_injection.h"
#include "kit/link_block.h"
#include "kit/link_message.h"
#include "kit/register_session.h"
#include "kit/testing/test_timing.h"

namespace zuv::kit {
namespace {

// One direction of the line: chunks arrive whole, in order, after their wire time and any delay.
class SimChannel {
 public:
  SimChannel(FaultRates rates, std::uint64_t seed, std::uint32_t byte_us)
      : faults_(rates, seed), byte_us_(byte_us) {}

  // A frame arrives in pieces of at most kPiece bytes, each when its last byte is through, as
  // a long frame trickles in on a real line.
  static constexpr std::size_t kPiece = 16;
  void Write(std::uint32_t now, const std::string& chunk) {
    for (auto& d : faults_.Apply(chunk)) {
      std::uint64_t start_us = std::max<std::uint64_t>(static_cast<std::uint64_t>(now + d.delay_ms) * 1000, line_free_us_);
      line_free_us_ = start_us;
      for (std::size_t at_byte = 0; at_byte < d.bytes.size(); at_byte += kPiece) {
        std::string piece = d.bytes.substr(at_byte, kPiece);
        line_free_us_ += static_cast<std::uint64_t>(piece.size()) * byte_us_;
        std::uint32_t at = static_cast<std::uint32_t>((line_free_us_ + 999) / 1000);
        q_.push_back({at, std::move(piece)});
      }
    }
  }
  std::optional<std::uint32_t> NextAt() const {
    if (q_.empty()) return std::nullopt;
    return q_.front().first;
  }
  std::string TakeDue(std::uint32_t now) {
    std::string out;
    while (!q_.empty() && TimeReached(now, q_.front().first)) {
      out += q_.front().second;
      q_.pop_front();
    }
    return out;
  }
  const FaultCounts& counts() const { return faults_.counts(); }

 private:
  FaultInjector faults_;
  std::uint32_t byte_us_;
  std::uint64_t line_free_us_ = 0;
  std::deque<std::pair<std::uint32_t, std::string>> q_;
};

struct Scenario {
  const char* name;
  FaultRates rates;
  std::uint32_t byte_us;      // 0: unpaced; 1042: 9600 baud
  std::uint32_t slow_ms;      // simulated execution time of requests marked slow
  bool all_must_answer;       // faults mild enough that no call may fail
};

// The answer of a block read for request id: a block of records that takes up to a whole
// frame, as a register's answer to DB-BLOCK-READ.
std::string BlockAnswer(const std::string& id) {
  std::string entries;
  std::size_t count = 0;
  const std::size_t wanted = 5 + std::hash<std::string>()(id) % 120;
  for (; count < wanted; ++count) {
    std::string e;
    EncodeBlockEntry(BlockEntry{{BlockPart{0, {Text(id + " " + std::to_string(count)), Text("12,50"), Int(3)}},
                                 BlockPart{count % 9 == 0 ? 12 : 0, {}}}},
                     &e);
    if (entries.size() + e.size() + 16 > MaxBlockBytes()) break;
    entries += e;
  }
  return EncodeAnswer({Int(0), Text(EncodeBlock(count == wanted ? 12 : 0, count, entries))});
}

class LinkSimulation {
 public:
  // blocks: both ends use block reads, whose answers run up to the frame bound.
  LinkSimulation(const Scenario& s, std::uint64_t seed, bool blocks = false)
      : s_(s), timing_(Timing(s)), client_(timing_, static_cast<std::uint32_t>(seed)),
        reg_(timing_), reg_decoder_(timing_.gap_ms), c2r_(s.rates, seed * 2 + 1, s.byte_us),
        r2c_(s.rates, seed * 2 + 2, s.byte_us), rng_(seed), blocks_(blocks) {
    client_.SetBlockReads(blocks);
    reg_.OfferBlockReads(blocks);
  }

  static LinkTiming Timing(const Scenario& s) {
    LinkTiming t = testing::FastTiming();
    t.byte_us = s.byte_us;
    return t;
  }

  void Run(int calls) {
    for (int i = 0; i < calls; ++i) {
      // Now and then an event from the register, and some idle time for it to travel.
      if (rng_() % 4 == 0) reg_.QueueEvent("event-" + std::to_string(next_event_++), now_);
      const bool slow = s_.slow_ms > 0 && rng_() % 5 == 0;
      std::string id = (slow ? "slow-" : "req-") + std::to_string(i);
      const std::uint32_t start = now_;
      client_.Begin(id, now_);
      const std::uint32_t bound = client_.call_deadline() - start;
      RunUntil([&] { return client_.outcome() != CallOutcome::kPending; });
      const std::uint32_t took = now_ - start;
      const bool got_working = took > bound;
      EXPECT_LE(took, bound + (got_working ? timing_.working_ms : 0)) << id;
      EXPECT_LE(took, timing_.HardBoundMs()) << id;

      int executions = executed_[id];
      EXPECT_LE(executions, 1) << id << " executed " << executions << " times";
      if (client_.outcome() == CallOutcome::kAnswered) {
        ++answered_;
        EXPECT_EQ(executions, 1) << id;
        EXPECT_EQ(client_.answer(), AnswerTo(id)) << id;
        EXPECT_EQ(client_.blocks_offered(), blocks_) << id;
      } else {
        EXPECT_EQ(client_.outcome(), CallOutcome::kTimedOut) << id;
        if (s_.all_must_answer) {
          ADD_FAILURE() << id << " timed out under mild faults";
        }
      }
      // Idle a little: late frames and events settle.
      const std::uint32_t idle_end = now_ + 30 + static_cast<std::uint32_t>(rng_() % 300);
      RunUntil([&] { return TimeReached(now_, idle_end); }, idle_end);
    }
    for (auto& e : client_.TakeEvents()) events_.push_back(e);
  }

  int answered() const { return answered_; }
  const std::vector<std::string>& events() const { return events_; }
  int events_queued() const { return next_event_; }
  const ClientSession& client() const { return client_; }
  const RegisterSession& reg() const { return reg_; }
  const SimChannel& c2r() const { return c2r_; }

 private:
  template <typename Done>
  void RunUntil(Done done, std::optional<std::uint32_t> until = std::nullopt) {
    for (int guard = 0; !done(); ++guard) {
      ASSERT_LT(guard, 200000) << "the simulation does not progress";
      for (auto& f : client_.TakeFrames()) c2r_.Write(now_, f);
      for (auto& f : reg_.TakeFrames()) r2c_.Write(now_, f);
      for (auto& e : client_.TakeEvents()) events_.push_back(e);
      if (done()) break;

      std::optional<std::uint32_t> next;
      auto consider = [&next](std::optional<std::uint32_t> t) {
        if (t && (!next || !TimeReached(*t, *next))) next = t;
      };
      consider(client_.NextDeadline());
      consider(reg_.NextDeadline());
      consider(c2r_.NextAt());
      consider(r2c_.NextAt());
      if (pending_) consider(pending_->done_at);
      if (reg_decoder_.receiving()) consider(reg_decoder_.stall_deadline());
      consider(until);
      // A pending call always has a deadline, so a missing `next` means a stall.
      ASSERT_TRUE(next) << "nothing left to happen while waiting";
      if (TimeReached(*next, now_)) now_ = *next;

      if (std::string bytes = c2r_.TakeDue(now_); !bytes.empty()) reg_decoder_.Push(bytes, now_);
      Frame f;
      while (reg_decoder_.Next(&f, now_)) {
        if (auto req = reg_.OnFrame(f, now_)) Execute(*req);
      }
      if (pending_ && TimeReached(now_, pending_->done_at)) {
        reg_.Answer(pending_->seq, pending_->answer);
        pending_.reset();
      }
      reg_.OnTime(now_);
      if (std::string bytes = r2c_.TakeDue(now_); !bytes.empty()) client_.OnBytes(bytes, now_);
      client_.OnTime(now_);
    }
  }

  std::string AnswerTo(const std::string& payload) const { return blocks_ ? BlockAnswer(payload) : "done " + payload; }

  void Execute(const RegisterSession::Request& req) {
    ++executed_[req.payload];
    std::string answer = AnswerTo(req.payload);
    if (req.payload.rfind("slow-", 0) == 0) {
      reg_.Working();
      pending_ = Pending{req.seq, answer, now_ + s_.slow_ms};
    } else {
      reg_.Answer(req.seq, answer);
    }
  }

  struct Pending {
    std::uint8_t seq;
    std::string answer;
    std::uint32_t done_at;
  };

  Scenario s_;
  LinkTiming timing_;
  ClientSession client_;
  RegisterSession reg_;
  FrameDecoder reg_decoder_;
  SimChannel c2r_, r2c_;
  std::mt19937_64 rng_;
  std::uint32_t now_ = 0xFFFF0000u;  // the tick counter wraps during the run
  std::optional<Pending> pending_;
  std::map<std::string, int> executed_;
  std::vector<std::string> events_;
  int next_event_ = 0;
  int answered_ = 0;
  bool blocks_ = false;
};

const Scenario kScenarios[] = {
    {"clean line", {}, 0, 0, true},
    {"clean 9600 baud with slow operations", {}, 1042, 1500, true},
    {"duplicates and short delays", {0, 0, 0.3, 0.3, 150}, 0, 0, true},
    {"10% loss", {0.1, 0, 0, 0, 0}, 0, 0, false},
    {"10% corruption at 9600 baud", {0, 0.1, 0, 0, 0}, 1042, 0, false},
    {"everything at once", {0.15, 0.1, 0.2, 0.2, 400}, 0, 1000, false},
    {"very bad line", {0.45, 0.2, 0.2, 0.3, 600}, 1042, 800, false},
    {"delays beyond the retry time", {0, 0, 0, 0.5, 900}, 0, 0, false},
};

TEST(LinkProperty, EveryRequestRunsAtMostOnceAndEveryCallEndsInTime) {
  for (const auto& s : kScenarios) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
      LinkSimulation sim(s, seed);
      sim.Run(120);
      if (::testing::Test::HasFatalFailure()) return;
      // Events: each delivered at most once and in the order queued.
      int last = -1;
      for (const auto& e : sim.events()) {
        int n = std::stoi(e.substr(6));
        EXPECT_GT(n, last) << "event repeated or out of order";
        last = n;
      }
      if (s.all_must_answer) {
        EXPECT_EQ(sim.answered(), 120);
        EXPECT_EQ(static_cast<int>(sim.events().size()), sim.events_queued()) << "an event was lost on a good line";
      }
    }
  }
}

// The same over sessions that negotiated block reads, whose answers run up to the frame bound:
// a damaged, lost or doubled block is never taken, never executed twice, and arrives whole.
TEST(LinkProperty, BlockReadsKeepEveryPropertyOnABadLine) {
  for (const auto& s : kScenarios) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
      LinkSimulation sim(s, seed, true);
      sim.Run(40);
      if (::testing::Test::HasFatalFailure()) return;
      if (s.all_must_answer) {
        EXPECT_EQ(sim.answered(), 40);
      }
    }
  }
}

TEST(LinkProperty, ModerateLossStillAnswersAlmostEveryCall) {
  // With 10% loss each way a send gets no answer 19% of the time; a call fails only when all
  // five sends do: 1 in 4000 calls.
  LinkSimulation sim(kScenarios[3], 77);
  sim.Run(300);
  EXPECT_GE(sim.answered(), 298);
  EXPECT_GT(sim.c2r().counts().dropped, 20u);
  EXPECT_GT(sim.client().stats().retransmissions, 0u);
  EXPECT_GT(sim.reg().stats().repeats_answered, 0u) << "no lost answer was recovered from the store";
}

}  // namespace
}  // namespace zuv::kit
