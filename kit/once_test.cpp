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
constexpr std::uint64_t kTag = 0x0A0B0C0D0E0F1011ULL;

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
    first.client.BeginOnce(41, kTag, "Z", first.now);
    EXPECT_EQ(first.Run(), CallOutcome::kTimedOut);
  }
  EXPECT_EQ(executed["Z"], 1);

  // Another line, another session, the same client: it learns the outcome first.
  Line second(&ledger, &executed, kIdentity);
  second.client.BeginResolve(41, kTag, second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), std::string(1, '\x01') + "done:Z");
  // Sending it again under its id is answered from the ledger, never executed.
  second.client.BeginOnce(41, kTag, "Z", second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), "done:Z");
  EXPECT_EQ(executed["Z"], 1);
  EXPECT_EQ(second.reg.stats().repeats_answered, 1u);

  // An id that never arrived is not executed, and is closed: a late copy is refused.
  second.client.BeginResolve(42, kTag, second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(second.client.answer(), std::string(1, '\x00'));
  second.client.BeginOnce(42, kTag, "clear", second.now);
  EXPECT_NE(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(executed.count("clear"), 0u);
  // A new id works as ever.
  second.client.BeginOnce(43, kTag + 1, "clear", second.now);
  ASSERT_EQ(second.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(executed["clear"], 1);
}

// A client's record restored from an older copy (or copied to a second client) reuses ids the
// register already executed: the register must never take such a request for a repeat of the
// earlier one and answer it from its ledger. It says "stale", with the client's highest id,
// and the client asks again above it.
TEST(OnceLink, AReusedIdIsStaleNeverARepeat) {
  OnceLedger ledger;
  std::map<std::string, int> executed;
  {
    Line first(&ledger, &executed, kIdentity);
    first.client.BeginOnce(1, kTag, "closure", first.now);
    ASSERT_EQ(first.Run(), CallOutcome::kAnswered);
    first.client.BeginOnce(2, kTag + 1, "closure end", first.now);
    ASSERT_EQ(first.Run(), CallOutcome::kAnswered);
  }
  Line restored(&ledger, &executed, kIdentity);
  restored.client.BeginOnce(1, kTag + 7, "closure", restored.now);
  ASSERT_EQ(restored.Run(), CallOutcome::kStale);
  std::uint64_t highest = 0;
  ASSERT_TRUE(ParseStalePayload(restored.client.answer(), &highest));
  EXPECT_EQ(highest, 2u);
  EXPECT_EQ(executed["closure"], 1);
  // Asked about, the reused id is stale too; the attempt that had it is still known.
  restored.client.BeginResolve(2, kTag + 8, restored.now);
  ASSERT_EQ(restored.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(restored.client.answer(), StalePayload(2));
  restored.client.BeginResolve(2, kTag + 1, restored.now);
  ASSERT_EQ(restored.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(restored.client.answer(), std::string(1, '\x01') + "done:closure end");
  // Above the highest id the act is new and is done.
  restored.client.BeginOnce(highest + 1, kTag + 9, "closure", restored.now);
  ASSERT_EQ(restored.Run(), CallOutcome::kAnswered);
  EXPECT_EQ(executed["closure"], 2);
}

// A client from before tags (CONNECT version 2, ONCE and RESOLVE without a tag) is served as it
// always was; what it left in the ledger is never an answer to a tagged attempt.
TEST(OnceLink, AClientFromBeforeTagsIsServedAsBefore) {
  OnceLedger ledger;
  RegisterSession reg(LinkTiming{}, &ledger);
  std::string connect = "nonc";
  connect.push_back(2);
  PutU64(kIdentity, &connect);
  auto send = [&](FrameKind kind, std::uint8_t seq, const std::string& payload) {
    Frame f;
    f.kind = kind;
    f.seq = seq;
    f.payload = payload;
    auto req = reg.OnFrame(f, 0);
    if (req) reg.Answer(req->seq, "done:" + req->payload);
    std::vector<Frame> out;
    FrameDecoder d;
    for (const auto& bytes : reg.TakeFrames()) d.Push(bytes, 0);
    Frame g;
    while (d.Next(&g, 0)) out.push_back(g);
    return out;
  };
  auto connected = send(FrameKind::kConnect, 0, connect);
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(connected[0].payload, connect + '\x01');
  std::string once;
  PutU64(5, &once);
  auto answered = send(FrameKind::kOnce, 0, once + "Z");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].kind, FrameKind::kAnswer);
  EXPECT_EQ(answered[0].payload, "done:Z");
  auto resolved = send(FrameKind::kResolve, 1, once);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].payload, std::string(1, '\x01') + "done:Z");

  std::map<std::string, int> executed;
  Line tagged(&ledger, &executed, kIdentity);
  tagged.client.BeginOnce(5, kTag, "Z", tagged.now);
  EXPECT_EQ(tagged.Run(), CallOutcome::kStale);
  EXPECT_EQ(executed.count("Z"), 0u);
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
    line.client.BeginOnce(1, kTag, "Z", line.now);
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
      client.BeginResolve(9, kTag, 1);
    } else {
      client.BeginOnce(9, kTag, "Z", 1);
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
    ASSERT_EQ(ledger.Check(kIdentity, id, kTag + id, &answer), OnceLedger::Verdict::kNew);
    ledger.Record(kIdentity, id, kTag + id, std::to_string(id));
  }
  // The oldest ids are forgotten: never executed again (the client moves past), and not
  // vouched for.
  EXPECT_EQ(ledger.Check(kIdentity, 1, kTag + 1, &answer), OnceLedger::Verdict::kStale);
  EXPECT_EQ(ledger.Resolve(kIdentity, 1, kTag + 1, &answer), OnceState::kUnknown);
  const std::uint64_t last = OnceLedger::kEntriesPerClient + 3;
  EXPECT_EQ(ledger.Resolve(kIdentity, last, kTag + last, &answer), OnceState::kExecuted);
  EXPECT_EQ(answer, std::to_string(last));
  // Clients beyond the bound push out the one used least recently.
  for (std::uint64_t other = 1; other <= OnceLedger::kClients; ++other) ledger.Meet(other);
  EXPECT_EQ(ledger.clients.size(), OnceLedger::kClients);
  EXPECT_EQ(ledger.Resolve(kIdentity, last, kTag + last, &answer), OnceState::kUnknown);
}

// The client's record of acts in flight, over the runs of one data folder.
class SharedStore final : public OnceStore {
 public:
  explicit SharedStore(std::vector<std::string>* lines, bool* fail) : lines_(lines), fail_(fail) {}
  Read Load(std::vector<std::string>* lines, std::string*) override {
    *lines = *lines_;
    return Read::kRead;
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

// OnceJournal::Begin with the attempt's id (and tag) written out, the reason in *error.
bool Begin(OnceJournal& j, const std::string& act, const std::string& request, std::uint64_t* id, std::string* error,
           std::uint64_t* tag = nullptr) {
  zuv::StatusOr<OnceJournal::Attempt> attempt = j.Begin(act, request);
  if (!attempt.ok()) {
    if (error) *error = attempt.status().message();
    return false;
  }
  *id = attempt->id;
  if (tag) *tag = attempt->tag;
  return true;
}

TEST(OnceJournal, ALostRequestLivesUntilTheNextRunThatEnds) {
  std::vector<std::string> file;
  bool fail = false;
  auto run = [&] { return std::make_unique<OnceJournal>(std::make_unique<SharedStore>(&file, &fail)); };
  std::uint64_t identity = 0, lost_id = 0;
  {
    auto a = run();
    ASSERT_TRUE(a->Load().ok());
    identity = a->identity();
    std::uint64_t id = 0;
    ASSERT_TRUE(Begin(*a, "Z", "closure", &id, nullptr));
    a->Answered(id);  // answered: nothing left
    ASSERT_TRUE(Begin(*a, "Z", "closure end", &lost_id, nullptr));
    EXPECT_GT(lost_id, id);
    a->Close();  // the run ends; its own lost request stays
  }
  {
    auto killed = run();  // asks, then is killed: nothing is dropped
    ASSERT_TRUE(killed->Load().ok());
    EXPECT_EQ(killed->identity(), identity);
    ASSERT_TRUE(killed->Lost("Z"));
    killed->Settle(lost_id);
  }
  {
    auto b = run();  // the next run finds it again, with the identity and a fresh id
    ASSERT_TRUE(b->Load().ok());
    auto lost = b->Lost("Z");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->id, lost_id);
    EXPECT_EQ(lost->request, "closure end");
    EXPECT_FALSE(b->Lost("CLEAR_REPARTI"));
    std::uint64_t id = 0;
    ASSERT_TRUE(Begin(*b, "CLEAR_REPARTI", "clear", &id, nullptr));
    EXPECT_GT(id, lost_id);
    b->Settle(lost_id);
    EXPECT_FALSE(b->Lost("Z"));
    b->Close();
  }
  {
    auto c = run();  // settled in a run that ended: gone; B's own lost request stays
    ASSERT_TRUE(c->Load().ok());
    EXPECT_FALSE(c->Lost("Z"));
    EXPECT_TRUE(c->Lost("CLEAR_REPARTI"));
    c->Close();
  }
  {
    auto d = run();  // C asked about it and did not settle it: kept
    ASSERT_TRUE(d->Load().ok());
    EXPECT_TRUE(d->Lost("CLEAR_REPARTI"));
  }
  {
    auto e = run();  // a run that never asks drops what earlier runs left
    ASSERT_TRUE(e->Load().ok());
    e->Close();
    auto f = run();
    ASSERT_TRUE(f->Load().ok());
    EXPECT_FALSE(f->Lost("CLEAR_REPARTI"));
  }
  // A request that cannot be recorded is not to be sent.
  fail = true;
  auto g = run();
  std::uint64_t id = 0;
  std::string error;
  EXPECT_FALSE(Begin(*g, "Z", "closure", &id, &error));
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
    ASSERT_TRUE(killed->Load().ok());
    ASSERT_TRUE(Begin(*killed, "Z", "closure", &closure, nullptr));
    killed->Answered(closure);
    EXPECT_FALSE(killed->Lost("Z"));  // answered: the act's next request may go
    ASSERT_TRUE(Begin(*killed, "Z", "closure end", &closure_end, nullptr));
    killed->Answered(closure_end);
    EXPECT_FALSE(killed->Lost("Z"));  // a later Z of the same run is a new act
  }
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    auto next = run();  // the act's latest request; settled, the earlier one is behind it
    ASSERT_TRUE(next->Load().ok());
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
    ASSERT_TRUE(ended->Load().ok());
    EXPECT_FALSE(ended->Lost("Z"));
    std::uint64_t id = 0;
    ASSERT_TRUE(Begin(*ended, "Z", "closure", &id, nullptr));
    EXPECT_GT(id, closure_end);
    ended->Answered(id);
    ended->Close();  // answered in a run that ended normally: gone
  }
  auto later = run();
  ASSERT_TRUE(later->Load().ok());
  EXPECT_FALSE(later->Lost("Z"));
}

// Each request's tag is kept with its id across runs; a record from before tags reads with
// tag 0. A stale id moves the next ids past the register's highest.
TEST(OnceJournal, TagsOutliveTheRunAndAStaleIdMovesPastTheRegister) {
  std::vector<std::string> file;
  bool fail = false;
  auto run = [&] { return std::make_unique<OnceJournal>(std::make_unique<SharedStore>(&file, &fail)); };
  std::uint64_t id1 = 0, tag1 = 0, id2 = 0, tag2 = 0;
  {
    auto killed = run();
    ASSERT_TRUE(Begin(*killed, "Z", "closure", &id1, nullptr, &tag1));
    ASSERT_TRUE(Begin(*killed, "CLEAR_REPARTI", "clear", &id2, nullptr, &tag2));
    EXPECT_NE(tag1, 0u);
    EXPECT_NE(tag1, tag2);
  }
  {
    auto next = run();
    ASSERT_TRUE(next->Load().ok());
    auto lost = next->Lost("Z");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->tag, tag1);
    next->Stale(lost->id, 40);
    EXPECT_FALSE(next->Lost("Z"));
    std::uint64_t id = 0, tag = 0;
    ASSERT_TRUE(Begin(*next, "Z", "closure", &id, nullptr, &tag));
    EXPECT_EQ(id, 41u);
    EXPECT_NE(tag, tag1);
  }
  std::vector<std::string> old = {"ZUVNOLVA-ONCE|1", "IDENTITY|0000000000000007", "NEXT|4", "ACT|Z|3|13"};
  OnceJournal before_tags(std::make_unique<SharedStore>(&old, &fail));
  auto lost = before_tags.Lost("Z");
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->id, 3u);
  EXPECT_EQ(lost->tag, 0u);
  EXPECT_EQ(lost->request, "\x13");
}

// A store whose content is something else than a record, and whose reads may fail.
struct StoreState {
  std::vector<std::string> lines;
  OnceStore::Read read = OnceStore::Read::kRead;
  bool can_set_aside = true;
  int set_asides = 0;
};
class AsideStore final : public OnceStore {
 public:
  explicit AsideStore(StoreState* s) : s_(s) {}
  Read Load(std::vector<std::string>* lines, std::string* error) override {
    *lines = s_->lines;
    if (s_->read == Read::kFailed) *error = "record: read failed: I/O error";
    if (s_->read == Read::kNotARecord) *error = "record: a folder";
    return s_->read;
  }
  bool Save(const std::vector<std::string>& lines, std::string*) override {
    s_->lines = lines;
    return true;
  }
  bool SetAside(std::string* kept_as, std::string* error) override {
    ++s_->set_asides;
    if (!s_->can_set_aside) {
      *error = "record.bad-1: access denied";
      return false;
    }
    s_->lines.clear();
    s_->read = Read::kRead;
    *kept_as = "record.bad-1";
    return true;
  }
  std::string name() const override { return "record"; }

 private:
  StoreState* s_;
};

// Garbage (or a folder in the record's place) would otherwise stop every Z for good: it is set
// aside, said once, and a new record with a new identity takes its place.
TEST(OnceJournal, WhatIsNotARecordIsSetAsideAndANewRecordStarted) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    OnceStore::Read read;
  } cases[] = {
      {"another file", {"something else"}, OnceStore::Read::kRead},
      {"bad identity", {"ZUVNOLVA-ONCE|1", "IDENTITY|XYZ"}, OnceStore::Read::kRead},
      {"bad act", {"ZUVNOLVA-ONCE|1", "ACT|Z|12|0G"}, OnceStore::Read::kRead},
      {"bad tag", {"ZUVNOLVA-ONCE|1", "ACT|Z|12|01|-1"}, OnceStore::Read::kRead},
      {"unknown line", {"ZUVNOLVA-ONCE|1", "NEXT|1", "SURPRISE|1"}, OnceStore::Read::kRead},
      {"a folder", {}, OnceStore::Read::kNotARecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreState state{c.lines, c.read};
    state.lines.insert(state.lines.begin() + (state.lines.empty() ? 0 : 1), "IDENTITY|0000000000000009");
    OnceJournal j(std::make_unique<AsideStore>(&state), 0x42);
    const zuv::Status loaded = j.Load();
    ASSERT_TRUE(loaded.ok()) << loaded.ToString();
    EXPECT_EQ(state.set_asides, 1);
    const std::string notice = j.TakeNotice();
    EXPECT_NE(notice.find("record"), std::string::npos) << notice;
    EXPECT_NE(notice.find("set aside as record.bad-1"), std::string::npos) << notice;
    EXPECT_EQ(j.TakeNotice(), "");
    EXPECT_EQ(j.identity(), 0x42u);  // not the identity of what was set aside
    zuv::StatusOr<OnceJournal::Attempt> attempt = j.Begin("Z", "closure");
    ASSERT_TRUE(attempt.ok()) << attempt.status().ToString();
    EXPECT_EQ(attempt->id, 1u);
    ASSERT_FALSE(state.lines.empty());
    EXPECT_EQ(state.lines[0], "ZUVNOLVA-ONCE|1");
  }
}

// A record that the file system cannot read may be whole on the disk: it stays, and no act goes
// until it can be read. Nor does one when what holds the record's place cannot be set aside.
TEST(OnceJournal, ARecordThatCannotBeReadOrSetAsideRefusesEveryAct) {
  struct Case {
    const char* name;
    OnceStore::Read read;
    bool can_set_aside;
    int set_asides;
    const char* error;
  } cases[] = {
      {"read failure", OnceStore::Read::kFailed, true, 0, "I/O error"},
      {"garbage that stays", OnceStore::Read::kRead, false, 1, "access denied"},
      {"a folder that stays", OnceStore::Read::kNotARecord, false, 1, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreState state{{"garbage"}, c.read, c.can_set_aside};
    OnceJournal j(std::make_unique<AsideStore>(&state));
    const std::string error = j.Load().message();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(state.set_asides, c.set_asides);
    EXPECT_FALSE(j.Begin("Z", "closure").ok());
    EXPECT_FALSE(j.Lost("Z"));
    j.Close();
    EXPECT_EQ(state.lines, std::vector<std::string>{"garbage"});  // left as it was
  }
}

}  // namespace
}  // namespace zuv::kit
