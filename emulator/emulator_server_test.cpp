// The emulator on a line: the link's once-only execution end to end, and the injected faults.
#include "emulator/emulator_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "emulator/testing/test_image.h"
#include "kit/link_endpoint.h"
#include "kit/link_frame.h"
#include "kit/memory_stream.h"
#include "kit/testing/test_timing.h"
#include "platform/fake/fake_clock.h"
#include "testing/temp_folder.h"

namespace zuv::emulator {
namespace {

using kit::Int;
using kit::Op;
using kit::Text;

using testing::DefaultImage;

using kit::testing::FastTiming;

// Builds an application frame: '$', the command number in decimal, then the fields as
// EncodeAppFields lays them out.
std::string Frame(int command, const std::vector<std::string>& fields) {
  std::string frame(1, '$');
  frame += std::to_string(command);
  return frame + EncodeAppFields(fields);
}
// A sale of amount, written with a decimal comma such as "7,00", on department 1 as command 1021.
std::string Sale(const std::string& amount) {
  return Frame(1021, {"1", "", "1", "1", "", "", amount, "", "", "", "", "", ""});
}
// Command 1030 pays the open receipt; the faulty-line test counts a sale as answered only when
// this pay also answers code 0.
std::string Pay() { return Frame(1030, {"1", "1", "", ""}); }

// The emulator serving one end of an in-memory pipe on its own thread.
class Served {
 public:
  // clock_ is declared before emu_, so it is built first and outlives the emulator that reads
  // dates from it. Pipe end b is served on the thread; end a is the client's, handed out once by
  // TakeLine.
  explicit Served(ServerOptions options = {}) : emu_(DefaultImage(), options, clock_) {
    auto pipe = kit::MakeMemoryPipe("test line");
    theirs_ = std::move(pipe.b);
    mine_ = std::move(pipe.a);
    thread_ = std::thread([this] { end_ = emu_.Serve(*theirs_); });
  }
  // Stop makes the Serve on the thread return so the join cannot wait forever; after Join the
  // thread is an empty one, which is still joinable here.
  ~Served() {
    emu_.Stop();
    thread_.join();
  }
  std::unique_ptr<platform::ByteStream> TakeLine() { return std::move(mine_); }
  Emulator& emu() { return emu_; }
  // Waits for Serve to return on its own, as when the disconnect fault fires, then starts an empty
  // thread so the destructor's join has something to join.
  void Join() { thread_.join(); thread_ = std::thread([] {}); }
  ServeEnd end() const { return end_; }

 private:
  platform::FakeClock clock_;
  Emulator emu_;
  std::unique_ptr<platform::ByteStream> mine_, theirs_;
  // Stays kStopped until Serve returns; it is read only after Join.
  ServeEnd end_ = ServeEnd::kStopped;
  std::thread thread_;
};

// Reads frames from a raw line until n arrived (or the line stays quiet for a second).
std::vector<kit::Frame> ReadFrames(platform::ByteStream& line, std::size_t n) {
  kit::FrameDecoder decoder;
  std::vector<kit::Frame> frames;
  while (frames.size() < n) {
    std::string bytes;
    // A read that fails or stays quiet for 1000 ms ends the loop with fewer than n frames rather
    // than blocking. One read may carry several frames and all are kept, so more than n can come
    // back.
    if (line.Read(&bytes, 4096, 1000) != platform::IoStatus::kOk) break;
    decoder.Push(bytes, 0);
    kit::Frame f;
    while (decoder.Next(&f, 0)) frames.push_back(f);
  }
  return frames;
}

TEST(EmulatorServer, ARepeatedRequestIsAnsweredFromTheStoreNotExecutedAgain) {
  Served served;
  auto line = served.TakeLine();
  // CONNECT opens the link session; without it requests are refused, as the second emulator below
  // shows.
  line->Write(kit::EncodeFrame(kit::FrameKind::kConnect, 0, "nonce"));
  auto f = ReadFrames(*line, 1);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kind, kit::FrameKind::kConnected);

  // The same sale, sent three times under one number, as a client does when answers are lost.
  const std::string sale = kit::EncodeRequest(Op::kAppFrame, {Text(Sale("7,00"))});
  // Three writes under sequence number 5: the first is executed and the two repeats are answered
  // from the stored answer. So executed counts 2 (sale and pay) and repeats_answered counts 2.
  for (int i = 0; i < 3; ++i) line->Write(kit::EncodeFrame(kit::FrameKind::kRequest, 5, sale));
  line->Write(kit::EncodeFrame(kit::FrameKind::kRequest, 6, kit::EncodeRequest(Op::kAppFrame, {Text(Pay())})));
  auto answers = ReadFrames(*line, 4);
  ASSERT_EQ(answers.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].kind, kit::FrameKind::kAnswer);
    EXPECT_EQ(answers[i].seq, 5);
    EXPECT_EQ(answers[i].payload, answers[0].payload);
  }
  EXPECT_EQ(answers[3].seq, 6);
  auto img = served.emu().Snapshot();
  EXPECT_EQ(img.departments.records.at(1).totals.amount, 6450 + 700) << "the sale was applied more than once";
  EXPECT_EQ(served.emu().stats().executed, 2u);
  EXPECT_EQ(served.emu().stats().repeats_answered, 2u);

  // A request before any session is refused unexecuted.
  Served fresh;
  auto line2 = fresh.TakeLine();
  line2->Write(kit::EncodeFrame(kit::FrameKind::kRequest, 1, sale));
  auto refused = ReadFrames(*line2, 1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].kind, kit::FrameKind::kNoSession);
  EXPECT_EQ(fresh.emu().stats().executed, 0u);
}

TEST(EmulatorServer, SalesOverAFaultyLineAreAppliedOnceEach) {
  ServerOptions options;
  options.faults = {0.1, 0.1, 0.1, 0.1, 150};
  options.seed = 3;
  Served served(options);
  kit::LinkTiming timing = FastTiming();
  timing.answer_ms = 100;  // a lost frame costs this before the repeat; a late answer is a repeat too
  kit::LinkEndpoint link(served.TakeLine(), timing, platform::SystemClock(), 11);
  std::vector<bool> sale_ok;
  for (int i = 1; i <= 30; ++i) {
    kit::Reply sale = link.Ask(Op::kAppFrame, {Text(Sale(std::to_string(i) + ",01"))});
    kit::Reply pay = link.Ask(Op::kAppFrame, {Text(Pay())});
    // A sale counts as answered only when its reply has code 0 with "!0" as item 1 and the pay
    // after it also answered 0; only those sales must be found in the journal.
    sale_ok.push_back(sale.code == 0 && kit::AsText(sale.items, 1) == "!0" && pay.code == 0);
  }
  auto img = served.emu().Snapshot();
  for (int i = 1; i <= 30; ++i) {
    const std::string amount = std::to_string(i) + ",01";
    int seen = 0;
    // Counts journal lines that start with "ALIMENTARI" and end in a space followed by the amount;
    // the space keeps "13,01" from matching "3,01".
    for (const auto& doc : img.journal) {
      for (const auto& line : doc.lines) {
        if (line.rfind("ALIMENTARI", 0) == 0 && line.size() > amount.size() &&
            line.compare(line.size() - amount.size() - 1, amount.size() + 1, " " + amount) == 0) {
          ++seen;
        }
      }
    }
    // Every sale may appear at most once, including those whose answer never arrived.
    EXPECT_LE(seen, 1) << "sale " << amount << " applied " << seen << " times";
    if (sale_ok[static_cast<std::size_t>(i - 1)]) {
      EXPECT_EQ(seen, 1) << "answered sale " << amount << " missing";
    }
  }
  auto st = served.emu().stats();
  // Requires that faults actually fired, so the test cannot pass on a clean line.
  EXPECT_GT(st.faults_in.dropped + st.faults_out.dropped, 0u);
  EXPECT_GT(st.faults_out.corrupted, 0u);
}

TEST(EmulatorServer, InjectedFailuresReachTheClientAsDistinctOutcomes) {
  {
    ServerOptions o;
    o.disconnect_after = 3;  // connect, two requests
    Served served(o);
    kit::LinkEndpoint link(served.TakeLine(), FastTiming(), platform::SystemClock(), 1);
    EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, 0);
    EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, 0);
    // The third frame received is this request, so the server hangs up before answering it. The
    // client sees kCodeDisconnected and Serve ends with kHungUp.
    EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, kit::kCodeDisconnected);
    served.Join();
    EXPECT_EQ(served.end(), ServeEnd::kHungUp);
  }
  {
    ServerOptions o;
    // The server ignores every frame after the second (the connect and one request). With
    // max_tries 2 the client gives up with kCodeTimedOut, but the line stays open, so alive()
    // stays true.
    o.silent_after = 2;
    Served served(o);
    kit::LinkTiming t = FastTiming();
    t.max_tries = 2;
    kit::LinkEndpoint link(served.TakeLine(), t, platform::SystemClock(), 2);
    EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, 0);
    EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, kit::kCodeTimedOut);
    EXPECT_TRUE(link.alive());
  }
  {
    ServerOptions o;
    o.engine.refuse_attach = true;
    Served served(o);
    kit::LinkEndpoint link(served.TakeLine(), FastTiming(), platform::SystemClock(), 3);
    EXPECT_EQ(link.Ask(Op::kAttach, {Int(static_cast<int>(kit::Component::kFiscal))}).code, 20);
  }
}

TEST(EmulatorServer, ALongReportIsAnnouncedAndAnsweredOnce) {
  ServerOptions o;
  o.report_ms = 1500;  // far longer than two tries of the client: only WORKING keeps it waiting
  Served served(o);
  kit::LinkTiming t = FastTiming();
  t.max_tries = 2;
  kit::LinkEndpoint link(served.TakeLine(), t, platform::SystemClock(), 4);
  const auto before = served.emu().Snapshot().counters.closures;
  EXPECT_EQ(link.Ask(Op::kFiscalClosure, {}).code, 0);
  EXPECT_EQ(link.Ask(Op::kFiscalClosureEnd, {}).code, 0);
  // Although the report took longer than the client's tries, the closure ran once: closures rises
  // by one and executed counts only these two requests.
  EXPECT_EQ(served.emu().Snapshot().counters.closures, before + 1);
  EXPECT_EQ(served.emu().stats().executed, 2u);
}

TEST(EmulatorServer, UnsolicitedFramesReachTheClient) {
  Served served;
  kit::LinkEndpoint link(served.TakeLine(), FastTiming(), platform::SystemClock(), 5);
  ASSERT_TRUE(link.Connect());
  // Called from the test thread while Serve runs on the emulator's thread.
  served.emu().SendAppEvent("!7");
  auto events = link.Poll(3000);
  ASSERT_EQ(events.size(), 1u);
  auto m = kit::DecodeMessage(events[0]);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->head, static_cast<std::uint8_t>(kit::EventKind::kAppFrame));
  EXPECT_EQ(kit::Describe(m->items), "[19, \"!7\"]");
}

TEST(EmulatorServer, AnEmulatedLineSavesItsImageWhenClosed) {
  zuv::testing::TempFolder dir;  // removed even when an assertion below fails
  const std::string path = dir.Path("saved.json");
  {
    // The link owns the EmulatedLine; leaving the block destroys it, which runs Finish and writes
    // the image to path before LoadImage reads it.
    kit::LinkEndpoint link(StartEmulatedLine(DefaultImage(), {}, path), FastTiming(), platform::SystemClock(), 6);
    EXPECT_EQ(link.Ask(Op::kDisplayText, {Int(1), Text("CIAO")}).code, 0);
  }
  std::string error;
  auto saved = LoadImage(path, &error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->display[0], "CIAO");
}

}  // namespace
}  // namespace zuv::emulator
