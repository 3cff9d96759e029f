// The link's exactly-once extension as pure state machines fed frames and time: the client
// session, the register session over a ledger that outlives sessions and lines, the register's
// ledger and the client's record of acts in flight.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/client_session.h"
#include "kit/link_frame.h"
#include "kit/once_journal.h"
#include "kit/once_ledger.h"
#include "kit/register_session.h"

namespace zuv::kit {
namespace {

constexpr std::uint64_t kIdentity = 0x1122334455667788ULL;

// One line between a client session and a register session, in simulated time. The register
// executes by counting executions per request payload. cut_answers: the register's frames are
// lost from then on (the line died after the register executed).
struct Line {
  ClientSession client;
  RegisterSession reg;
  std::map<std::string, int>* executed;
  std::uint32_t now = 1000;
  bool cut_answers = false;

  Line(OnceLedger* ledger, std::map<std::string, int>* exec, std::optional<std::uint64_t> identity)
      : client(LinkTiming{}, 77), reg(LinkTiming{}, ledger), executed(exec) {
    if (identity) client.SetIdentity(*identity);
  }

  void ToRegister() {
    FrameDecoder d;
    for (const auto& bytes : client.TakeFrames()) {
      d.Push(bytes, now);
      Frame f;
      while (d.Next(&f, now)) {
        if (auto req = reg.OnFrame(f, now)) {
          ++(*executed)[req->payload];
          reg.Answer(req->seq, "done:" + req->payload);
        }
      }
    }
  }
  void ToClient() {
    for (const auto& bytes : reg.TakeFrames())
      if (!cut_answers) client.OnBytes(bytes, now);
  }
  // Runs the call begun on the client to its end.
  CallOutcome Run() {
    for (int turn = 0; turn < 1000 && client.outcome() == CallOutcome::kPending; ++turn) {
      ToRegister();
      ToClient();
      now += 50;
      client.OnTime(now);
    }
    return client.outcome();
  }
};

TEST(OnceLink, AnExecutedRequestWhoseAnswerWasLostIsResolvedNotRepeated) {
  OnceLedger ledger;
  std::map<std::string, int> executed;
  {
    Line first(&ledger, &executed, kIdentity);
    first.client.BeginConnect(first.now);
    ASSERT_EQ(first.Run(), CallOutcome::kAnswered);
    ASSERT_TRUE(first.client.once_offered());
    first.cut_answers = true;  // the line dies right after the register executed
    first.client.BeginOnce(41, "Z", first.now);
    EXPECT_EQ(first.Run(), CallOutcome::kTimedOut);
  }
  EXPECT_EQ(executed["Z"], 1);

  // Another line, another session, the same client: it learns the outcome first.
  Line second(&ledger, &executed, kIdentity);
  second.client.BeginResolve(41, second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), std::string(1, '\x01') + "done:Z");
  // Sending it again under its id is answered from the ledger, never executed.
  second.client.BeginOnce(41, "Z", second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), "done:Z");
  EXPECT_EQ(executed["Z"], 1);
  EXPECT_EQ(second.reg.stats().repeats_answered, 1u);

  // An id that never arrived is not executed, and is closed: a late copy is refused.
  second.client.BeginResolve(42, second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), std::string(1, '\x00'));
  second.client.BeginOnce(42, "clear", second.now);
  EXPECT_NE(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(executed.count("clear"), 0u);
  // A new id works as ever.
  second.client.BeginOnce(43, "clear", second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(executed["clear"], 1);
}

// Each side may be from before the extension: the other still works as it did.
TEST(OnceLink, PeersWithoutTheExtensionWorkAsBefore) {
  struct Case {
    const char* name;
    bool register_has_ledger;
    bool client_has_identity;
    bool offered;
  } cases[] = {
      {"both", true, true, true},
      {"old register", false, true, false},
      {"old client", true, false, false},
      {"neither", false, false, false},
  };
  for (const Case& c : cases) {
    OnceLedger ledger;
    std::map<std::string, int> executed;
    Line line(c.register_has_ledger ? &ledger : nullptr, &executed,
              c.client_has_identity ? std::optional<std::uint64_t>(kIdentity) : std::nullopt);
    line.client.Begin("read", line.now);
    ASSERT_EQ(line.Run(), CallOutcome::kAnswered) << c.name;
    EXPECT_EQ(line.client.answer(), "done:read") << c.name;
    EXPECT_EQ(line.client.once_offered(), c.offered) << c.name;
    if (!c.client_has_identity) continue;
    line.client.BeginOnce(1, "Z", line.now);
    EXPECT_EQ(line.Run(), c.offered ? CallOutcome::kAnswered : CallOutcome::kUnsupported) << c.name;
    EXPECT_EQ(executed["Z"], c.offered ? 1 : 0) << c.name;
  }
}

// A register, or something pretending to be one, never gets a wrong answer accepted: only the
// pending call's number and the kind that call expects end it.
TEST(OnceLink, AnswersOfTheWrongKindOrNumberAreNotTaken) {
  const std::uint8_t seq = 0;  // the first request of the session
  struct Case {
    const char* name;
    bool resolve;  // the pending call is a RESOLVE
    FrameKind kind;
    std::uint8_t seq;
  } cases[] = {
      {"resolved for a request", false, FrameKind::kResolved, seq},
      {"answer for a resolve", true, FrameKind::kAnswer, seq},
      {"answer with another number", false, FrameKind::kAnswer, static_cast<std::uint8_t>(seq + 7)},
      {"connected in the middle", false, FrameKind::kConnected, seq},
      {"a client's frame", false, FrameKind::kOnce, seq},
  };
  for (const Case& c : cases) {
    ClientSession client(LinkTiming{}, 5);
    client.SetIdentity(kIdentity);
    OnceLedger l;
    RegisterSession reg(LinkTiming{}, &l);
    client.BeginConnect(0);
    FrameDecoder d;
    for (auto& b : client.TakeFrames()) d.Push(b, 0);
    Frame f;
    while (d.Next(&f, 0)) reg.OnFrame(f, 0);
    for (auto& b : reg.TakeFrames()) client.OnBytes(b, 0);
    ASSERT_TRUE(client.once_offered()) << c.name;
    if (c.resolve) {
      client.BeginResolve(9, 1);
    } else {
      client.BeginOnce(9, "Z", 1);
    }
    client.OnBytes(EncodeFrame(c.kind, c.seq, std::string(1, '\x01') + "forged"), 2);
    EXPECT_EQ(client.outcome(), CallOutcome::kPending) << c.name;
    EXPECT_GE(client.stats().stale_frames, 1u) << c.name;
  }
}

// A register that floods the line with events: acknowledged, and the client keeps a bounded
// number for whoever polls.
TEST(OnceLink, AFloodOfEventsCostsTheEventsNotTheMemory) {
  OnceLedger ledger;
  std::map<std::string, int> executed;
  Line line(&ledger, &executed, kIdentity);
  line.client.BeginConnect(line.now);
  ASSERT_EQ(line.Run(), CallOutcome::kAnswered);
  for (int i = 0; i < 1000; ++i)
    line.client.OnBytes(EncodeFrame(FrameKind::kEvent, static_cast<std::uint8_t>(i), "e"), line.now);
  EXPECT_EQ(line.client.TakeFrames().size(), 1000u);  // every one acknowledged
  EXPECT_EQ(line.client.TakeEvents().size(), ClientSession::kMaxQueuedEvents);
  EXPECT_EQ(line.client.stats().events_dropped, 1000u - ClientSession::kMaxQueuedEvents);
}

TEST(OnceLedger, KeepsABoundedHistoryAndRefusesWhatItForgot) {
  OnceLedger ledger;
  ledger.Meet(kIdentity);
  std::string answer;
  for (std::uint64_t id = 1; id <= OnceLedger::kEntriesPerClient + 3; ++id) {
    ASSERT_EQ(ledger.Check(kIdentity, id, &answer), OnceLedger::Verdict::kNew);
    ledger.Record(kIdentity, id, std::to_string(id));
  }
  // The oldest ids are forgotten: never executed again, and not vouched for.
  EXPECT_EQ(ledger.Check(kIdentity, 1, &answer), OnceLedger::Verdict::kRefused);
  EXPECT_EQ(ledger.Resolve(kIdentity, 1, &answer), OnceState::kUnknown);
  const std::uint64_t last = OnceLedger::kEntriesPerClient + 3;
  EXPECT_EQ(ledger.Resolve(kIdentity, last, &answer), OnceState::kExecuted);
  EXPECT_EQ(answer, std::to_string(last));
  // Clients beyond the bound push out the one used least recently.
  for (std::uint64_t other = 1; other <= OnceLedger::kClients; ++other) ledger.Meet(other);
  EXPECT_EQ(ledger.clients.size(), OnceLedger::kClients);
  EXPECT_EQ(ledger.Resolve(kIdentity, last, &answer), OnceState::kUnknown);
}

// The client's record of acts in flight, over the runs of one data folder.
class SharedStore final : public OnceStore {
 public:
  explicit SharedStore(std::vector<std::string>* lines, bool* fail) : lines_(lines), fail_(fail) {}
  bool Load(std::vector<std::string>* lines, std::string*) override {
    *lines = *lines_;
    return true;
  }
  bool Save(const std::vector<std::string>& lines, std::string* error) override {
    if (*fail_) {
      *error = "disk full";
      return false;
    }
    *lines_ = lines;
    return true;
  }
  std::string name() const override { return "record"; }

 private:
  std::vector<std::string>* lines_;
  bool* fail_;
};

TEST(OnceJournal, ALostRequestLivesUntilTheNextRunThatEnds) {
  std::vector<std::string> file;
  bool fail = false;
  auto run = [&] { return std::make_unique<OnceJournal>(std::make_unique<SharedStore>(&file, &fail)); };
  std::uint64_t identity = 0, lost_id = 0;
  {
    auto a = run();
    ASSERT_TRUE(a->Load(nullptr));
    identity = a->identity();
    std::uint64_t id = 0;
    ASSERT_TRUE(a->Begin("Z", "closure", &id, nullptr));
    a->Answered(id);  // answered: nothing left
    ASSERT_TRUE(a->Begin("Z", "closure end", &lost_id, nullptr));
    EXPECT_GT(lost_id, id);
    a->Close();  // the run ends; its own lost request stays
  }
  {
    auto killed = run();  // asks, then is killed: nothing is dropped
    ASSERT_TRUE(killed->Load(nullptr));
    EXPECT_EQ(killed->identity(), identity);
    ASSERT_TRUE(killed->Lost("Z"));
    killed->Settle(lost_id);
  }
  {
    auto b = run();  // the next run finds it again, with the identity and a fresh id
    ASSERT_TRUE(b->Load(nullptr));
    auto lost = b->Lost("Z");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->id, lost_id);
    EXPECT_EQ(lost->request, "closure end");
    EXPECT_FALSE(b->Lost("CLEAR_REPARTI"));
    std::uint64_t id = 0;
    ASSERT_TRUE(b->Begin("CLEAR_REPARTI", "clear", &id, nullptr));
    EXPECT_GT(id, lost_id);
    b->Settle(lost_id);
    EXPECT_FALSE(b->Lost("Z"));
    b->Close();
  }
  {
    auto c = run();  // settled in a run that ended: gone; B's own lost request stays
    ASSERT_TRUE(c->Load(nullptr));
    EXPECT_FALSE(c->Lost("Z"));
    EXPECT_TRUE(c->Lost("CLEAR_REPARTI"));
    c->Close();
  }
  {
    auto d = run();  // C asked about it and did not settle it: kept
    ASSERT_TRUE(d->Load(nullptr));
    EXPECT_TRUE(d->Lost("CLEAR_REPARTI"));
  }
  {
    auto e = run();  // a run that never asks drops what earlier runs left
    ASSERT_TRUE(e->Load(nullptr));
    e->Close();
    auto f = run();
    ASSERT_TRUE(f->Load(nullptr));
    EXPECT_FALSE(f->Lost("CLEAR_REPARTI"));
  }
  // A request that cannot be recorded is not to be sent.
  fail = true;
  auto g = run();
  std::uint64_t id = 0;
  std::string error;
  EXPECT_FALSE(g->Begin("Z", "closure", &id, &error));
  EXPECT_EQ(error, "disk full");
}

// A run killed after an act's answers arrived, before its end: its host never heard of the
// outcome and repeats the act, which must learn it from the register, not do it again.
TEST(OnceJournal, AnAnsweredRequestLivesUntilItsRunEnds) {
  std::vector<std::string> file;
  bool fail = false;
  auto run = [&] { return std::make_unique<OnceJournal>(std::make_unique<SharedStore>(&file, &fail)); };
  std::uint64_t closure = 0, closure_end = 0;
  {
    auto killed = run();
    ASSERT_TRUE(killed->Load(nullptr));
    ASSERT_TRUE(killed->Begin("Z", "closure", &closure, nullptr));
    killed->Answered(closure);
    EXPECT_FALSE(killed->Lost("Z"));  // answered: the act's next request may go
    ASSERT_TRUE(killed->Begin("Z", "closure end", &closure_end, nullptr));
    killed->Answered(closure_end);
    EXPECT_FALSE(killed->Lost("Z"));  // a later Z of the same run is a new act
  }
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    auto next = run();  // the act's latest request; settled, the earlier one is behind it
    ASSERT_TRUE(next->Load(nullptr));
    auto lost = next->Lost("Z");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->id, closure_end);
    EXPECT_EQ(lost->request, "closure end");
    next->Settle(closure_end);
    EXPECT_FALSE(next->Lost("Z"));
    if (again) next->Close();  // the first is killed too
  }
  {
    auto ended = run();  // settled in a run that ended: gone
    ASSERT_TRUE(ended->Load(nullptr));
    EXPECT_FALSE(ended->Lost("Z"));
    std::uint64_t id = 0;
    ASSERT_TRUE(ended->Begin("Z", "closure", &id, nullptr));
    EXPECT_GT(id, closure_end);
    ended->Answered(id);
    ended->Close();  // answered in a run that ended normally: gone
  }
  auto later = run();
  ASSERT_TRUE(later->Load(nullptr));
  EXPECT_FALSE(later->Lost("Z"));
}

TEST(OnceJournal, ARecordThatCannotBeReadRefusesEveryAct) {
  for (std::vector<std::string> file : std::vector<std::vector<std::string>>{
           {"something else"},
           {"ZUVNOLVA-ONCE|1", "IDENTITY|XYZ"},
           {"ZUVNOLVA-ONCE|1", "ACT|Z|12|0G"},
           {"ZUVNOLVA-ONCE|1", "NEXT|1", "SURPRISE|1"},
       }) {
    bool fail = false;
    OnceJournal j(std::make_unique<SharedStore>(&file, &fail));
    std::string error;
    EXPECT_FALSE(j.Load(&error)) << file.back();
    EXPECT_NE(error.find("record"), std::string::npos) << error;
    std::uint64_t id = 0;
    EXPECT_FALSE(j.Begin("Z", "closure", &id, nullptr));
  }
}

}  // namespace
}  // namespace zuv::kit
